// The same table of file-store cases on both kinds of store: a folder and an object store.
#include <curl/curl.h>
#include <gtest/gtest.h>

#include <map>
#include <memory>

#include "catalogue/files/file_store.h"
#include "catalogue/s3/s3_file_store.h"
#include "catalogue/s3/sigv4.h"
#include "s3rver_server.h"
#include "temp_dir.h"

namespace veltro::catalogue {
namespace {

using test::S3rverServer;

enum class Kind { Folder, ObjectStore };

// The static is set on the first call, so one server serves every object-store test in the process
// and lives until it ends. A failed start is remembered too: later callers get the same error
// without another attempt. `error` is written only when the result is null.
S3rverServer* sharedServer(std::string* error) {
    static const auto started = S3rverServer::start("veltro-both");
    if (!started) {
        *error = started.error();
        return nullptr;
    }
    return started->get();
}

// The cycle of 251 does not divide the usual power-of-two buffer sizes, so pieces that are swapped
// or repeated change the bytes. Offset 65536, for example, holds 25, not the 0 found at the start.
std::string patterned(std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i % 251);
    return bytes;
}

// Joins the pieces in the order they arrive. A failure comes back as text, so the comparison in
// the test prints the reason.
std::string readRange(const Files& files, std::string_view sha256, std::int64_t offset,
                      std::int64_t length) {
    std::string out;
    auto done = files.readRange(sha256, offset, length, [&out](std::string_view piece) {
        out.append(piece);
        return true;
    });
    return done ? out : "error: " + done.error().text();
}

std::size_t collect(char* data, std::size_t size, std::size_t count, void* out) {
    static_cast<std::string*>(out)->append(data, size * count);
    return size * count;
}

class FilesTest : public ::testing::TestWithParam<Kind> {
  protected:
    void SetUp() override {
        // The folder lies in this test's own temporary directory, so unlike the shared bucket it
        // needs no prefix to keep tests apart.
        if (GetParam() == Kind::Folder) {
            auto opened = FileStore::open("file:" + (m_dir / "files").string());
            ASSERT_TRUE(opened.has_value()) << opened.error().text();
            m_files = std::make_unique<FileStore>(std::move(*opened));
            return;
        }
        // Where the server cannot run, only the object-store half is skipped; the folder half has
        // returned above.
        if (auto missing = S3rverServer::missingReason(); !missing.empty()) GTEST_SKIP() << missing;
        std::string error;
        S3rverServer* server = sharedServer(&error);
        ASSERT_NE(server, nullptr) << error;
        // The settings reach the store through a lookup function, so the process environment is
        // left alone. Like getenv, the lookup gives null for a name that is not set.
        const std::map<std::string, std::string> variables = {
            {"VELTRO_CATALOGUE_S3_ENDPOINT", server->endpoint()},
            {"AWS_ACCESS_KEY_ID", S3rverServer::kAccessKey},
            {"AWS_SECRET_ACCESS_KEY", S3rverServer::kSecret}};
        // Each test below its own prefix, so one test's files are not another's.
        const std::string prefix = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        // The name of a parameterised test ends in a slash and its parameter, as in
        // KnowsNoFileByANameItNeverStored/ObjectStore. Cutting at the slash leaves a single name
        // for the prefix.
        auto opened =
            S3FileStore::open("s3://veltro-both/" + prefix.substr(0, prefix.find('/')),
                              [&variables](const char* name) -> const char* {
                                  const auto found = variables.find(name);
                                  return found == variables.end() ? nullptr : found->second.c_str();
                              });
        ASSERT_TRUE(opened.has_value()) << opened.error().text();
        m_files = std::make_unique<S3FileStore>(std::move(*opened));
    }

    // Declared before the store, so the store is destroyed first and the folder below it is
    // removed afterwards.
    test::TempDir m_dir;
    std::unique_ptr<Files> m_files;
};

TEST_P(FilesTest, KeepsEachFileWholeUnderTheDigestOfItsBytes) {
    struct Case {
        const char* name;
        std::size_t size;
        bool fromFile;
        std::int64_t rangeOffset;
        std::int64_t rangeLength;
    };
    // The third row's range runs from 65530 to 135530 and so crosses the 64 KiB marks at 65536 and
    // 131072, where a reader working in blocks could lose or repeat bytes.
    const Case cases[] = {
        {"a cover's few bytes", 11, false, 3, 5},
        {"an empty file", 0, true, 0, 0},
        {"an archive across read pieces", 2 * 1024 * 1024 + 3, true, 65530, 70000},
        {"the end of an archive", 300000, true, 299990, 10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Adding the row's name gives each row its own digest, so a file left by an earlier row
        // cannot answer for a later one.
        const std::string bytes = patterned(c.size) + c.name;
        // Starts as an error, so the check below passes only if one of the two branches really
        // stored something.
        std::expected<Files::Stored, Error> stored = std::unexpected(Error(""));
        if (c.fromFile) {
            test::writeFile(m_dir / "source", bytes);
            stored = m_files->putFile(m_dir / "source");
        } else {
            stored = m_files->putBytes(bytes);
        }
        ASSERT_TRUE(stored.has_value()) << stored.error().text();
        // The expected digest is computed from the bytes in memory, independently of how the store
        // read them.
        EXPECT_EQ(stored->sha256, s3::sha256Hex(bytes));
        EXPECT_EQ(stored->size, static_cast<std::int64_t>(bytes.size()));
        EXPECT_EQ(m_files->sizeOf(stored->sha256),
                  (std::expected<std::optional<std::int64_t>, Error>(stored->size)));
        EXPECT_EQ(readRange(*m_files, stored->sha256, 0, stored->size), bytes);
        EXPECT_EQ(readRange(*m_files, stored->sha256, c.rangeOffset, c.rangeLength),
                  bytes.substr(static_cast<std::size_t>(c.rangeOffset),
                               static_cast<std::size_t>(c.rangeLength)));
        // The same bytes again keep their one name.
        const auto again = m_files->putBytes(bytes);
        // This goes through putBytes even for rows stored from a file, which proves that both ways
        // in lead to the same name.
        ASSERT_TRUE(again.has_value()) << again.error().text();
        EXPECT_EQ(again->sha256, stored->sha256);
    }
}

TEST_P(FilesTest, KnowsNoFileByANameItNeverStored) {
    // A well-formed digest that was never stored, a path climbing out of the store, 64 characters
    // that are not hexadecimal, and nothing at all. Each must give "no such file" and not an
    // error, so callers need no separate check of the name.
    const std::string names[] = {s3::sha256Hex("never stored"), "../../etc/passwd",
                                 std::string(64, 'g'), ""};
    for (const auto& name : names) {
        SCOPED_TRACE(name);
        EXPECT_EQ(m_files->sizeOf(name),
                  (std::expected<std::optional<std::int64_t>, Error>(std::nullopt)));
    }
}

TEST_P(FilesTest, HandsOutADirectAddressOnlyWhereThePlayerCanReachTheFile) {
    const auto stored = m_files->putBytes("archive for a player");
    ASSERT_TRUE(stored.has_value()) << stored.error().text();
    const auto url = m_files->directUrl(stored->sha256, std::chrono::seconds(300),
                                        std::chrono::system_clock::now());
    ASSERT_TRUE(url.has_value()) << url.error().text();
    if (GetParam() == Kind::Folder) {
        // A success holding no address, which is distinct from an error: a file in a folder has no
        // address to give a player.
        EXPECT_EQ(*url, std::nullopt);
        return;
    }
    ASSERT_TRUE(url->has_value());
    std::string body;
    // No header or credential is set on this request, so the address by itself must be enough to
    // fetch the file.
    CURL* curl = curl_easy_init();
    curl_easy_setopt(curl, CURLOPT_URL, (*url)->c_str());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    ASSERT_EQ(curl_easy_perform(curl), CURLE_OK);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_cleanup(curl);
    EXPECT_EQ(status, 200);
    EXPECT_EQ(body, "archive for a player");
}

// The generated names replace the default numbers in the test output. They may hold only letters,
// digits and underscores, and they are the part SetUp cuts off at the slash.
INSTANTIATE_TEST_SUITE_P(BothKinds, FilesTest, ::testing::Values(Kind::Folder, Kind::ObjectStore),
                         [](const ::testing::TestParamInfo<Kind>& kind) {
                             return kind.param == Kind::Folder ? "Folder" : "ObjectStore";
                         });

}  // namespace
}  // namespace veltro::catalogue
