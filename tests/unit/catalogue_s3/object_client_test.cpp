#include "catalogue/s3/object_client.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "s3rver_server.h"
#include "temp_dir.h"

namespace veltro::catalogue::s3 {
namespace {

using test::S3rverServer;

// One s3rver for the test program; each test keeps to a prefix of its own.
S3rverServer* server(std::string* error) {
    static const auto started = S3rverServer::start("veltro-test");
    if (!started) {
        *error = started.error();
        return nullptr;
    }
    return started->get();
}

class ObjectClientTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (auto missing = S3rverServer::missingReason(); !missing.empty()) GTEST_SKIP() << missing;
        std::string error;
        m_server = server(&error);
        ASSERT_NE(m_server, nullptr) << error;
    }

    Settings settings(std::string secret = S3rverServer::kSecret) const {
        return Settings{
            m_server->endpoint(), "us-east-1", {S3rverServer::kAccessKey, std::move(secret)}};
    }
    ObjectClient client(std::string prefix) const {
        return ObjectClient(settings(), Location{m_server->bucket(), std::move(prefix)});
    }

    static std::string bytes(std::size_t size) {
        std::string out(size, '\0');
        for (std::size_t i = 0; i < size; ++i) out[i] = static_cast<char>((i * 131 + i / 7) & 0xff);
        return out;
    }

    static std::expected<std::string, Error> fetch(const ObjectClient& client,
                                                   std::string_view name,
                                                   std::optional<ByteRange> range = std::nullopt,
                                                   GetResult* result = nullptr) {
        std::string got;
        auto done = client.get(
            name,
            [&got](std::string_view piece) {
                got.append(piece);
                return true;
            },
            range);
        if (!done) return std::unexpected(done.error());
        if (result != nullptr) *result = *done;
        return got;
    }

    test::TempDir m_dir;
    S3rverServer* m_server = nullptr;
};

std::size_t collect(char* data, std::size_t size, std::size_t count, void* out) {
    static_cast<std::string*>(out)->append(data, size * count);
    return size * count;
}

// A plain GET, as a player's client fetches a presigned address: no signing of its own.
std::pair<long, std::string> plainGet(const std::string& url) {
    std::string body;
    CURL* curl = curl_easy_init();
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    long status = 0;
    if (curl_easy_perform(curl) == CURLE_OK)
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_cleanup(curl);
    return {status, body};
}

TEST_F(ObjectClientTest, PutsHeadsGetsAndRemovesAFile) {
    const auto files = client("whole");
    const std::string content = bytes(3 * 1024 * 1024 + 17);
    test::writeFile(m_dir / "archive.zip", content);

    const auto put = files.putFile("ab/archive.zip", m_dir / "archive.zip");
    ASSERT_TRUE(put.has_value()) << put.error().text();
    EXPECT_EQ(put->size, static_cast<std::int64_t>(content.size()));

    const auto head = files.head("ab/archive.zip");
    ASSERT_TRUE(head.has_value()) << head.error().text();
    ASSERT_TRUE(head->has_value());
    EXPECT_EQ((*head)->size, static_cast<std::int64_t>(content.size()));
    EXPECT_EQ((*head)->etag, put->etag);
    EXPECT_FALSE(put->etag.empty());
    EXPECT_EQ(files.exists("ab/archive.zip"), (std::expected<bool, Error>(true)));

    GetResult result;
    EXPECT_EQ(fetch(files, "ab/archive.zip", std::nullopt, &result), content);
    EXPECT_EQ(result.size, static_cast<std::int64_t>(content.size()));
    EXPECT_EQ(result.totalSize, static_cast<std::int64_t>(content.size()));
    EXPECT_FALSE(result.partial);

    ASSERT_TRUE(files.remove("ab/archive.zip").has_value());
    EXPECT_EQ(files.exists("ab/archive.zip"), (std::expected<bool, Error>(false)));
    EXPECT_TRUE(files.remove("ab/archive.zip").has_value()) << "removing twice succeeds";
}

TEST_F(ObjectClientTest, AnswersRanges) {
    const auto files = client("ranges");
    const std::string content = bytes(1000);
    ASSERT_TRUE(files.putBytes("object", content).has_value());
    struct Case {
        const char* name;
        ByteRange range;
        std::size_t first;
        std::size_t size;
    };
    const Case cases[] = {
        {"the first ten bytes", {0, 9}, 0, 10},
        {"from the middle to the end", {500, std::nullopt}, 500, 500},
        {"the last byte", {999, 999}, 999, 1},
        {"a last byte past the end is the end", {990, 5000}, 990, 10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GetResult result;
        const auto got = fetch(files, "object", c.range, &result);
        ASSERT_TRUE(got.has_value()) << got.error().text();
        EXPECT_EQ(*got, content.substr(c.first, c.size));
        EXPECT_TRUE(result.partial);
        EXPECT_EQ(result.size, static_cast<std::int64_t>(c.size));
        EXPECT_EQ(result.totalSize, 1000);
    }
}

TEST_F(ObjectClientTest, KeepsKeysWithSpacesAndChineseApart) {
    const auto files = client("names/with space");
    const std::string names[] = {"a b.zip", "中文/插件.zip", "plus+and&equals=.zip"};
    for (const auto& name : names) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(files.putBytes(name, "bytes of " + name).has_value());
    }
    for (const auto& name : names) {
        SCOPED_TRACE(name);
        EXPECT_EQ(fetch(files, name), "bytes of " + name);
    }
}

TEST_F(ObjectClientTest, ReportsFailuresInOneLineWithoutTheSecret) {
    const auto files = client("failures");
    const ObjectClient wrongKey(
        Settings{m_server->endpoint(), "us-east-1", {"NOSUCHKEY", "the-secret-x"}},
        Location{m_server->bucket(), "failures"});
    const ObjectClient noBucket(settings(), Location{"no-such-bucket", ""});
    const ObjectClient nobody(
        Settings{"http://127.0.0.1:1", "us-east-1", {"S3RVER", "the-secret-x"}},
        Location{m_server->bucket(), ""});
    struct Case {
        const char* name;
        std::expected<std::string, Error> got;
        const char* error;
    };
    const Case cases[] = {
        {"a missing object", fetch(files, "missing.zip"),
         "files: GET s3://veltro-test/failures/missing.zip: the store answered 404 NoSuchKey (The "
         "specified key does not exist.)"},
        {"an unknown access key", fetch(wrongKey, "x"),
         "files: GET s3://veltro-test/failures/x: the store answered 403 InvalidAccessKeyId (The "
         "AWS "
         "Access Key Id you provided does not exist in our records.)"},
        {"a missing bucket", fetch(noBucket, "x"),
         "files: GET s3://no-such-bucket/x: the store answered 404 NoSuchBucket (The specified "
         "bucket "
         "does not exist)"},
        {"nothing listening", fetch(nobody, "x"), "files: GET s3://veltro-test/x: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.got.has_value());
        EXPECT_TRUE(c.got.error().text().starts_with(c.error)) << c.got.error().text();
        EXPECT_EQ(c.got.error().text().find('\n'), std::string::npos);
        EXPECT_EQ(c.got.error().text().find("the-secret-x"), std::string::npos);
    }
}

TEST_F(ObjectClientTest, StopsWhenTheReaderSaysSo) {
    const auto files = client("stop");
    ASSERT_TRUE(files.putBytes("big", bytes(2 * 1024 * 1024)).has_value());
    std::size_t seen = 0;
    const auto got = files.get("big", [&seen](std::string_view piece) {
        seen += piece.size();
        return false;
    });
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error().text(), "files: GET s3://veltro-test/stop/big: stopped by its reader");
    EXPECT_LT(seen, std::size_t{2 * 1024 * 1024});
}

TEST_F(ObjectClientTest, PresignsAddressesThatAPlainClientFetches) {
    const auto files = client("presigned");
    ASSERT_TRUE(files.putBytes("ab/archive.zip", "archive bytes").has_value());

    const auto now = files.presignGet("ab/archive.zip", std::chrono::minutes(10));
    ASSERT_TRUE(now.has_value()) << now.error().text();
    EXPECT_TRUE(now->starts_with(m_server->endpoint() + "/veltro-test/presigned/ab/archive.zip?"))
        << *now;
    EXPECT_EQ(plainGet(*now), std::make_pair(200L, std::string("archive bytes")));

    const auto expired = files.presignGet("ab/archive.zip", std::chrono::seconds(60),
                                          std::chrono::system_clock::now() - std::chrono::hours(1));
    ASSERT_TRUE(expired.has_value());
    const auto [status, body] = plainGet(*expired);
    EXPECT_EQ(status, 403);
    EXPECT_NE(body.find("Request has expired"), std::string::npos) << body;

    for (const auto seconds : {0, 604801}) {
        SCOPED_TRACE(seconds);
        const auto refused = files.presignGet("x", std::chrono::seconds(seconds));
        ASSERT_FALSE(refused.has_value());
        EXPECT_EQ(refused.error().text(), "files: a presigned address lasts 1 s to 7 days, not " +
                                              std::to_string(seconds) + " s");
    }
}

TEST_F(ObjectClientTest, ServesSeveralThreadsAtOnce) {
    const auto files = client("threads");
    constexpr int kThreads = 8;
    std::atomic<int> good = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&files, &good, t] {
            const std::string name = "object-" + std::to_string(t);
            const std::string content = bytes(10000 + static_cast<std::size_t>(t));
            for (int round = 0; round < 5; ++round) {
                if (!files.putBytes(name, content)) return;
                if (fetch(files, name) != content) return;
            }
            ++good;
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(good.load(), kThreads);
}

}  // namespace
}  // namespace veltro::catalogue::s3
