// serve's downloads from an object store (s3rver): streamed through serve or redirected to a
// presigned address, and what a player sees while the store is down.
#include <gtest/gtest.h>
#include <httplib.h>

#include <map>
#include <memory>

#include "catalogue/db/migrations.h"
#include "catalogue/http/server.h"
#include "catalogue/s3/s3_file_store.h"
#include "loopback_server.h"
#include "s3rver_server.h"
#include "temp_dir.h"

namespace veltro::catalogue {
namespace {

using test::S3rverServer;

const std::string kArchive = "PK\x03\x04 an archive kept in the object store";

class ServedDownloads : public ::testing::Test {
  protected:
    void SetUp() override {
        if (auto missing = S3rverServer::missingReason(); !missing.empty()) GTEST_SKIP() << missing;
        auto server = S3rverServer::start("veltro-served");
        ASSERT_TRUE(server.has_value()) << server.error();
        m_s3 = std::move(*server);
        const std::map<std::string, std::string> variables = {
            {"VELTRO_CATALOGUE_S3_ENDPOINT", m_s3->endpoint()},
            {"AWS_ACCESS_KEY_ID", S3rverServer::kAccessKey},
            {"AWS_SECRET_ACCESS_KEY", S3rverServer::kSecret}};
        auto files = S3FileStore::open(
            "s3://veltro-served/files", [&variables](const char* name) -> const char* {
                const auto found = variables.find(name);
                return found == variables.end() ? nullptr : found->second.c_str();
            });
        ASSERT_TRUE(files.has_value()) << files.error().text();
        const std::string dbUrl = "sqlite:" + (m_dir / "catalogue.db").string();
        {
            auto connection = db::open(dbUrl);
            ASSERT_TRUE(connection.has_value());
            ASSERT_TRUE(db::migrate(**connection).has_value());
            Store store(std::move(*connection));
            auto archive = files->putBytes(kArchive);
            ASSERT_TRUE(archive.has_value()) << archive.error().text();
            m_sha = archive->sha256;
            ASSERT_TRUE(store.putFile({archive->sha256, archive->size, "archive"}));
            ASSERT_TRUE(store.putCategory({1, 0, "", "界面", "界面", 0}));
            Addon addon;
            addon.name = "Foo";
            addon.topicId = 501;
            addon.version = 1;
            addon.categories = {1};
            addon.archiveSha256 = m_sha;
            ASSERT_TRUE(store.saveAddon(addon).has_value());
        }
        m_pool = std::make_unique<StorePool>(dbUrl, 4);
        auto lease = m_pool->lease();
        ASSERT_TRUE(lease.has_value());
        auto key = LinkSigner::keyFrom(**lease);
        ASSERT_TRUE(key.has_value());
        m_service = std::make_unique<Service>(
            *m_pool, std::make_unique<S3FileStore>(std::move(*files)),
            Accounts(AccountSettings{.cost = HashCost::Interactive}, [this] { return m_now; }),
            LinkSigner(*key, 600), "", [this] { return m_now; });
        configureServer(m_server.serverAs<HttpServer>(), *m_service, ServerLimits{});
        m_server.start();
    }

    // A signed link's path and query, made `age` seconds ago.
    std::string link(std::int64_t age = 0) const {
        const std::string path = "/files/Foo.zip";
        const std::string url = m_server.url(path);
        return m_service->signer.sign(url, path, m_now / 1000 - age)
            .substr(url.size() - path.size());
    }
    httplib::Client client() const { return httplib::Client("127.0.0.1", m_server.port()); }

    test::TempDir m_dir;
    std::unique_ptr<S3rverServer> m_s3;
    std::string m_sha;
    std::int64_t m_now = std::chrono::duration_cast<std::chrono::milliseconds>(
                             std::chrono::system_clock::now().time_since_epoch())
                             .count();
    std::unique_ptr<StorePool> m_pool;
    std::unique_ptr<Service> m_service;
    test::LoopbackServer m_server{std::make_unique<HttpServer>()};
};

TEST_F(ServedDownloads, StreamsTheObjectWithItsLengthAndRanges) {
    auto whole = client().Get(link().c_str());
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->status, 200);
    EXPECT_EQ(whole->body, kArchive);
    EXPECT_EQ(whole->get_header_value("ETag"), "\"" + m_sha + "\"");
    auto part = client().Get(link().c_str(), {{"Range", "bytes=4-9"}});
    ASSERT_TRUE(part);
    EXPECT_EQ(part->status, 206);
    EXPECT_EQ(part->body, kArchive.substr(4, 6));
}

TEST_F(ServedDownloads, RedirectsForNoLongerThanTheLinkHasLeft) {
    m_service->downloads = Downloads::Redirect;
    // Made 100 of its 600 seconds ago.
    auto answer = client().Get(link(100).c_str());
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 302);
    const std::string location = answer->get_header_value("Location");
    EXPECT_TRUE(location.starts_with(m_s3->endpoint() + "/veltro-served/files/")) << location;
    EXPECT_NE(location.find("X-Amz-Expires=500&"), std::string::npos) << location;
    httplib::Client store(m_s3->endpoint());
    auto fetched = store.Get(location.substr(m_s3->endpoint().size()).c_str());
    ASSERT_TRUE(fetched);
    EXPECT_EQ(fetched->status, 200);
    EXPECT_EQ(fetched->body, kArchive);
}

TEST_F(ServedDownloads, ADownloadFailsClearlyWhileTheStoreIsDownAndTheListsGoOn) {
    m_s3->stop();
    for (Downloads mode : {Downloads::Stream, Downloads::Redirect}) {
        m_service->downloads = mode;
        auto answer = client().Get(link().c_str());
        ASSERT_TRUE(answer);
        if (mode == Downloads::Stream) {
            EXPECT_EQ(answer->status, 503);
            EXPECT_EQ(answer->body, "the file store cannot be reached, try again later\n");
        } else {
            // A presigned address needs no word with the store; the player's fetch fails there.
            EXPECT_EQ(answer->status, 302);
        }
    }
    auto modules = client().Get("/app/addons/get_module_list");
    ASSERT_TRUE(modules);
    EXPECT_EQ(modules->status, 200);
    ASSERT_TRUE(m_s3->restart().has_value()) << m_s3->log();
    m_service->downloads = Downloads::Stream;
    auto again = client().Get(link().c_str());
    ASSERT_TRUE(again);
    EXPECT_EQ(again->body, kArchive);
}

}  // namespace
}  // namespace veltro::catalogue
