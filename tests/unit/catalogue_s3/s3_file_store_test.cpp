#include "catalogue/s3/s3_file_store.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <map>

#include "catalogue/s3/sigv4.h"
#include "s3rver_server.h"
#include "temp_dir.h"

namespace veltro::catalogue {
namespace {

using test::S3rverServer;

S3rverServer* sharedServer(std::string* error) {
    static const auto started = S3rverServer::start("veltro-files");
    if (!started) {
        *error = started.error();
        return nullptr;
    }
    return started->get();
}

std::map<std::string, std::string> environmentFor(const S3rverServer& server) {
    return {{"VELTRO_CATALOGUE_S3_ENDPOINT", server.endpoint()},
            {"AWS_ACCESS_KEY_ID", S3rverServer::kAccessKey},
            {"AWS_SECRET_ACCESS_KEY", S3rverServer::kSecret}};
}

std::expected<S3FileStore, Error> openStore(const std::string& url,
                                            const std::map<std::string, std::string>& variables) {
    return S3FileStore::open(url, [&variables](const char* name) -> const char* {
        const auto found = variables.find(name);
        return found == variables.end() ? nullptr : found->second.c_str();
    });
}

std::string readAll(const S3FileStore& store, std::string_view sha256,
                    std::optional<s3::ByteRange> range = std::nullopt) {
    std::string out;
    auto done = store.read(
        sha256,
        [&out](std::string_view piece) {
            out.append(piece);
            return true;
        },
        range);
    return done ? out : "error: " + done.error().text();
}

std::size_t collect(char* data, std::size_t size, std::size_t count, void* out) {
    static_cast<std::string*>(out)->append(data, size * count);
    return size * count;
}

class S3FileStoreTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (auto missing = S3rverServer::missingReason(); !missing.empty()) GTEST_SKIP() << missing;
        std::string error;
        m_server = sharedServer(&error);
        ASSERT_NE(m_server, nullptr) << error;
    }

    S3FileStore store(const std::string& prefix) const {
        auto opened = openStore("s3://veltro-files/" + prefix, environmentFor(*m_server));
        EXPECT_TRUE(opened.has_value()) << opened.error().text();
        return std::move(*opened);
    }

    test::TempDir m_dir;
    S3rverServer* m_server = nullptr;
};

TEST_F(S3FileStoreTest, NamesEachFileByTheDigestOfItsBytes) {
    const auto files = store("community");
    const auto stored = files.putBytes("cover bytes");
    ASSERT_TRUE(stored.has_value()) << stored.error().text();
    EXPECT_EQ(stored->sha256, s3::sha256Hex("cover bytes"));
    EXPECT_EQ(stored->size, 11);
    EXPECT_EQ(files.has(stored->sha256), (std::expected<bool, Error>(true)));
    EXPECT_EQ(readAll(files, stored->sha256), "cover bytes");
    // The same layout as the folder store, below the prefix.
    EXPECT_EQ(files.client().exists(stored->sha256.substr(0, 2) + "/" + stored->sha256),
              (std::expected<bool, Error>(true)));
    EXPECT_EQ(files.client().describe(S3FileStore::nameOf(stored->sha256)),
              "s3://veltro-files/community/" + stored->sha256.substr(0, 2) + "/" + stored->sha256);

    const auto again = files.putBytes("cover bytes");
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(again->sha256, stored->sha256);
    EXPECT_EQ(files.has(s3::sha256Hex("never stored")), (std::expected<bool, Error>(false)));
}

TEST_F(S3FileStoreTest, StoresAFileAndAnswersRangesOfIt) {
    const auto files = store("archives");
    std::string content(2 * 1024 * 1024 + 3, '\0');
    for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i % 251);
    test::writeFile(m_dir / "release.zip", content);
    const auto stored = files.putFile(m_dir / "release.zip");
    ASSERT_TRUE(stored.has_value()) << stored.error().text();
    EXPECT_EQ(stored->sha256, s3::sha256Hex(content));
    EXPECT_EQ(stored->size, static_cast<std::int64_t>(content.size()));

    const auto info = files.info(stored->sha256);
    ASSERT_TRUE(info.has_value() && info->has_value());
    EXPECT_EQ((*info)->size, static_cast<std::int64_t>(content.size()));
    EXPECT_EQ(readAll(files, stored->sha256), content);
    EXPECT_EQ(readAll(files, stored->sha256, s3::ByteRange{100, 199}), content.substr(100, 100));
    EXPECT_EQ(readAll(files, stored->sha256, s3::ByteRange{2 * 1024 * 1024, std::nullopt}),
              content.substr(2 * 1024 * 1024));
}

TEST_F(S3FileStoreTest, ReplacesAnObjectOfTheWrongSize) {
    const auto files = store("mended");
    const std::string whole = "the whole archive";
    const std::string sha256 = s3::sha256Hex(whole);
    // What a store that lost part of an object would hold under the name.
    ASSERT_TRUE(files.client().putBytes(S3FileStore::nameOf(sha256), "the wh").has_value());
    const auto stored = files.putBytes(whole);
    ASSERT_TRUE(stored.has_value()) << stored.error().text();
    EXPECT_EQ(readAll(files, sha256), whole);
}

TEST_F(S3FileStoreTest, RefusesNamesThatAreNotDigests) {
    const auto files = store("names");
    const std::string names[] = {"../../etc/passwd", "ABCDEF", std::string(64, 'g'),
                                 std::string(63, 'a')};
    for (const auto& name : names) {
        SCOPED_TRACE(name);
        const auto got = files.has(name);
        ASSERT_FALSE(got.has_value());
        EXPECT_EQ(got.error().text(),
                  "files: \"" + name + "\" is not a SHA-256 digest (64 lower-case hex digits)");
    }
}

TEST_F(S3FileStoreTest, HandsOutAddressesThatServeTheFile) {
    const auto files = store("links");
    const auto stored = files.putBytes("archive for a player");
    ASSERT_TRUE(stored.has_value());
    const auto url = files.presignedUrl(stored->sha256, std::chrono::seconds(300));
    ASSERT_TRUE(url.has_value()) << url.error().text();
    std::string body;
    CURL* curl = curl_easy_init();
    curl_easy_setopt(curl, CURLOPT_URL, url->c_str());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    long status = 0;
    ASSERT_EQ(curl_easy_perform(curl), CURLE_OK);
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_cleanup(curl);
    EXPECT_EQ(status, 200);
    EXPECT_EQ(body, "archive for a player");
}

TEST_F(S3FileStoreTest, OpensOnlyAWholeSetting) {
    struct Case {
        const char* name;
        std::string url;
        std::map<std::string, std::string> variables;
        const char* error;
    };
    const Case cases[] = {
        {"a folder address", "file:/srv/files", environmentFor(*m_server),
         "files: \"file:/srv/files\" is not s3://BUCKET[/PREFIX]: it does not start with s3://"},
        {"no credentials",
         "s3://veltro-files",
         {},
         "files: an s3:// store needs AWS_ACCESS_KEY_ID and AWS_SECRET_ACCESS_KEY"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto got = openStore(c.url, c.variables);
        ASSERT_FALSE(got.has_value());
        EXPECT_EQ(got.error().text(), c.error);
    }
}

TEST(S3FileStoreOutage, FailsInOneLineWhileTheStoreIsDownAndRecoversAfter) {
    if (auto missing = S3rverServer::missingReason(); !missing.empty()) GTEST_SKIP() << missing;
    auto server = S3rverServer::start("veltro-outage");
    ASSERT_TRUE(server.has_value()) << server.error();
    auto files = openStore("s3://veltro-outage", environmentFor(**server));
    ASSERT_TRUE(files.has_value());
    const auto stored = files->putBytes("kept across the outage");
    ASSERT_TRUE(stored.has_value());

    (*server)->stop();
    const auto down = files->has(stored->sha256);
    ASSERT_FALSE(down.has_value());
    EXPECT_TRUE(down.error().text().starts_with("files: HEAD s3://veltro-outage/" +
                                                S3FileStore::nameOf(stored->sha256) + ": "))
        << down.error().text();
    EXPECT_EQ(down.error().text().find('\n'), std::string::npos);

    ASSERT_TRUE((*server)->restart().has_value()) << (*server)->log();
    EXPECT_EQ(readAll(*files, stored->sha256), "kept across the outage");
}

}  // namespace
}  // namespace veltro::catalogue
