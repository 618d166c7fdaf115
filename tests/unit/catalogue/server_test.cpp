// veltro-catalogue's answers on a loopback port, asked as the client asks: the lists, the
// login, signed links and downloads, the limits, and what survives a restart.
#include <gtest/gtest.h>
#include <httplib.h>

#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "catalogue/accounts/secrets.h"
#include "catalogue/db/migrations.h"
#include "catalogue/files/file_store.h"
#include "catalogue/http/server.h"
#include "log_capture.h"
#include "loopback_server.h"
#include "temp_dir.h"

namespace veltro::catalogue {
namespace {

using nlohmann::json;

constexpr const char* kForm = "application/x-www-form-urlencoded";
// The escape \x04 ends at the space after it; a letter from a to f there would be read as one more
// hex digit. The range test relies on these exact bytes.
const std::string kArchive = "PK\x03\x04 an archive's bytes, served as they are stored";

// One running `serve` over the test's database and files; a second one over the same ones
// stands for a restart.
struct Instance {
    // The caller's clock is held by reference, so a test that adds to `now` moves the time of both
    // the accounts and the service at once, without waiting. `now` must outlive the instance.
    Instance(const std::string& dbUrl, const std::string& filesUrl, std::int64_t& now)
        : pool(dbUrl, 4) {
        auto lease = pool.lease();
        EXPECT_TRUE(lease.has_value());
        // The signing key comes out of the database, not out of this process. That is what lets a
        // second instance over the same database accept links that the first one signed.
        auto key = LinkSigner::keyFrom(**lease);
        EXPECT_TRUE(key.has_value());
        // Links signed here last 60 seconds. The base address is left empty and filled in below
        // once the server has started; no request is sent before the constructor returns, so none
        // meets the empty one.
        service = std::make_unique<Service>(
            pool, std::make_unique<FileStore>(*FileStore::open(filesUrl)),
            Accounts(AccountSettings{.cost = HashCost::Interactive}, [&now] { return now; }),
            LinkSigner(*key, 60), "", [&now] { return now; });
        configureServer(server.serverAs<HttpServer>(), *service, ServerLimits{});
        server.start();
        service->base = server.url("/");
    }
    // Members go in reverse order: the server first, then the service its routes were configured
    // with, then the pool. Another order would leave the server up while the service behind it is
    // already gone.
    StorePool pool;
    std::unique_ptr<Service> service;
    test::LoopbackServer server{std::make_unique<HttpServer>()};
};

class CatalogueService : public ::testing::Test {
  protected:
    // Fills the database and the file folder before an instance opens them. A file's row must be
    // stored before the add-on that names its hash, since saveAddon refuses an archive that is not
    // recorded.
    void SetUp() override {
        m_dbUrl = "sqlite:" + (m_dir / "catalogue.db").string();
        m_filesUrl = "file:" + (m_dir / "files").string();
        auto connection = db::open(m_dbUrl);
        ASSERT_TRUE(connection.has_value());
        ASSERT_TRUE(db::migrate(**connection).has_value());
        Store store(std::move(*connection));
        auto files = FileStore::open(m_filesUrl);
        ASSERT_TRUE(files.has_value());
        // Each file is stored twice over: its bytes in the file store, then a row with the hash,
        // the size and a kind. The kind, "archive" or "cover", later decides whether /covers/
        // hands it out.
        auto archive = files->putBytes(kArchive);
        ASSERT_TRUE(archive.has_value());
        m_archiveSha = archive->sha256;
        ASSERT_TRUE(store.putFile({archive->sha256, archive->size, "archive"}));
        auto cover = files->putBytes("\x89PNG a cover");
        ASSERT_TRUE(cover.has_value());
        m_coverSha = cover->sha256;
        ASSERT_TRUE(store.putFile({cover->sha256, cover->size, "cover"}));
        ASSERT_TRUE(store.putCategory({1, 0, "", "界面", "界面", 0}));
        // The last field is the parent: category 11 lies under category 1, so a list of category 1
        // has to bring in the add-ons of 11 as well.
        ASSERT_TRUE(store.putCategory({11, 0, "", "背包", "", 1}));
        Addon bag;
        bag.name = "Foo-Bar";
        bag.topicId = 501;
        bag.version = 3;
        bag.brief = "背包 整合 ÄÖ";
        bag.categories = {11};
        bag.recommended = true;
        bag.archiveSha256 = m_archiveSha;
        bag.coverSha256 = m_coverSha;
        ASSERT_TRUE(store.saveAddon(bag).has_value());
        // Copied from the first add-on, so both share one archive. What differs is what the lists
        // tell apart: the category, the recommended flag, the version and the brief; the cover is
        // emptied too.
        Addon other = bag;
        other.name = "Baz";
        other.topicId = 502;
        other.version = 5;
        other.brief = "other";
        other.recommended = false;
        other.categories = {1};
        other.coverSha256.clear();
        ASSERT_TRUE(store.saveAddon(other).has_value());
        // These accounts serve only to add the user. They use the same hash cost and clock as the
        // instance, and the account reaches the instance through the database alone.
        Accounts accounts(AccountSettings{.cost = HashCost::Interactive}, [this] { return m_now; });
        ASSERT_TRUE(accounts.addUser(store, "Ann Lee", "a secret password").has_value());
        m_instance = std::make_unique<Instance>(m_dbUrl, m_filesUrl, m_now);
    }

    // A new client for each call, with the port read from the current instance, so the same helper
    // works after a restart has changed the port.
    httplib::Client client() const {
        return httplib::Client("127.0.0.1", m_instance->server.port());
    }
    // A body that is not JSON gives a discarded value instead of an exception, and a missing
    // response gives null after the failed check, whose "code" then equals no number.
    json post(const std::string& path, const std::string& body,
              const httplib::Headers& headers = {}) {
        auto res = client().Post(path.c_str(), headers, body, kForm);
        EXPECT_TRUE(res);
        return res ? json::parse(res->body, nullptr, false) : json();
    }
    // Gives the token in "data". The name's space travels as a plus sign in the form. If the login
    // is refused and "data" is no string, the conversion throws and the test ends there.
    std::string login() {
        return post("/app/login", "password=" + passwordDigest("a secret password") +
                                      "&userName=Ann+Lee")["data"];
    }
    // Returns the whole envelope, so callers can check "code" and "message" as well as take the
    // link from "data". The URL is encoded because it is itself a form value, and the token is the
    // bare Authorization header, with no scheme before it.
    json signedLink(const std::string& token, const std::string& name = "Foo-Bar.zip") {
        const std::string url = m_instance->service->base + "files/" + name;
        return post("/app/addons/get_signed_url", "url=" + httplib::detail::encode_query_param(url),
                    {{"Authorization", token}});
    }
    // Cuts the scheme, host and port but keeps the base's closing slash as the start of the path:
    // a base of 22 characters loses 21. The link must come from the current instance, as another
    // port may have another number of digits.
    std::string target(const std::string& link) const {
        return link.substr(m_instance->service->base.size() - 1);
    }
    // Keeps the order of the answer; the table test sorts before it compares.
    std::vector<std::string> names(const json& envelope) {
        std::vector<std::string> out;
        for (const auto& a : envelope["data"]) out.push_back(a["name"]);
        return out;
    }

    // The instance is declared last and so destroyed first, while the clock it refers to and the
    // folder with its database and files still exist.
    test::TempDir m_dir;
    std::string m_dbUrl, m_filesUrl, m_archiveSha, m_coverSha;
    // Milliseconds: the tests below add 61 * 1000 to pass a link's 60 seconds.
    std::int64_t m_now = 1'700'000'000'000;
    std::unique_ptr<Instance> m_instance;
};

TEST_F(CatalogueService, AnswersTheListsFromTheDatabase) {
    auto modules = client().Get("/app/addons/get_module_list");
    ASSERT_TRUE(modules);
    // JSON objects compare by content, so the order of the keys in the answer does not matter, but
    // an extra or missing key fails.
    EXPECT_EQ(
        json::parse(modules->body)["data"][0],
        json::parse(R"({"id":1,"turn":0,"detail":"","name":"界面","appName":"界面","parent":0})"));
    struct Case {
        const char* name;
        std::string path;
        std::string body;
        std::vector<std::string> listed;
        int code = 0;
    };
    // Foo-Bar sits in category 11 and Baz in 1, so module 1 lists both; -1 and -2 stand for the
    // recommended and the latest lists. In the names case the version follows the last dash:
    // foo-bar-2 is older than the stored 3 and is listed, while BAZ-5 equals the stored 5 and is
    // not.
    const Case cases[] = {
        {"a top-level category with its children",
         "/app/addons/get_list_by_module_id",
         "module_id=1",
         {"Foo-Bar", "Baz"}},
        {"recommended", "/app/addons/get_list_by_module_id", "module_id=-1", {"Foo-Bar"}},
        {"latest", "/app/addons/get_list_by_module_id", "module_id=-2", {"Foo-Bar", "Baz"}},
        {"keyword in Chinese",
         "/app/addons/get_list_by_keyword",
         "keyword=%E8%83%8C%E5%8C%85",
         {"Foo-Bar"}},
        {"keyword in another case",
         "/app/addons/get_list_by_keyword",
         "keyword=%C3%A4%C3%B6",
         {"Foo-Bar"}},
        {"a keyword of 100 characters",
         "/app/addons/get_list_by_keyword",
         "keyword=" + std::string(100, 'x'),
         {}},
        {"a keyword of 101 characters",
         "/app/addons/get_list_by_keyword",
         "keyword=" + std::string(101, 'x'),
         {},
         1},
        {"names newer than sent, any case",
         "/app/addons/get_list_by_names",
         "names=foo-bar-2%2CBAZ-5",
         {"Foo-Bar"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        json answer = post(c.path, c.body);
        EXPECT_EQ(answer["code"], c.code);
        std::vector<std::string> listed = names(answer);
        std::vector<std::string> expected = c.listed;
        // Both sides are sorted, so this table checks which add-ons are listed and leaves their
        // order open.
        std::sort(listed.begin(), listed.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(listed, expected);
    }
    // Category 11 holds Foo-Bar alone, so the first entry is certain. Its archive is addressed by
    // name and its cover by hash.
    json addon = post("/app/addons/get_list_by_module_id", "module_id=11")["data"][0];
    EXPECT_EQ(addon["path"], m_instance->service->base + "files/Foo-Bar.zip");
    EXPECT_EQ(addon["cover"], m_instance->service->base + "covers/" + m_coverSha);
}

TEST_F(CatalogueService, SignedLinksDownloadWithLengthEtagAndRanges) {
    const std::string token = login();
    json answer = signedLink(token);
    ASSERT_EQ(answer["code"], 0);
    const std::string link = target(answer["data"]);
    auto whole = client().Get(link.c_str());
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->status, 200);
    EXPECT_EQ(whole->body, kArchive);
    EXPECT_EQ(whole->get_header_value("Content-Length"), std::to_string(kArchive.size()));
    EXPECT_EQ(whole->get_header_value("ETag"), "\"" + m_archiveSha + "\"");
    EXPECT_EQ(whole->get_header_value("Accept-Ranges"), "bytes");
    // Both ends of a byte range count, so 4-9 is six bytes, the same as substr(4, 6).
    auto part = client().Get(link.c_str(), {{"Range", "bytes=4-9"}});
    ASSERT_TRUE(part);
    EXPECT_EQ(part->status, 206);
    EXPECT_EQ(part->body, kArchive.substr(4, 6));

    EXPECT_EQ(signedLink("not a token")["message"], "登陆已失效,请重新登陆");
    EXPECT_EQ(signedLink(token, "Nope.zip")["message"], "资源不存在");
    std::string forgedLink = link;
    // The signature ends the link, so changing the last character changes only the signature.
    // Choosing between 0 and 1 by what stands there makes sure that the result differs.
    forgedLink.back() = forgedLink.back() == '0' ? '1' : '0';  // another signature
    auto forged = client().Get(forgedLink.c_str());
    ASSERT_TRUE(forged);
    EXPECT_EQ(forged->status, 403);
    // One second past the link's 60. A forged link is answered 403 too, so the body is checked to
    // show that this refusal is for age.
    m_now += 61 * 1000;
    auto late = client().Get(link.c_str());
    ASSERT_TRUE(late);
    EXPECT_EQ(late->status, 403);
    EXPECT_EQ(late->body, "download link has expired\n");
}

TEST_F(CatalogueService, ATokenRevokedSignsNoLinkOnceItsSecondIsOver) {
    const std::string token = login();
    // This request has the database confirm the token at the present m_now; the second measured
    // below starts here.
    ASSERT_EQ(signedLink(token)["code"], 0);
    {
        // The account is disabled through a connection of its own, as another process would do it.
        // The running service is not told and can learn of it only from the database.
        auto connection = db::open(m_dbUrl);
        ASSERT_TRUE(connection.has_value());
        Store store(std::move(*connection));
        Accounts accounts(AccountSettings{.cost = HashCost::Interactive}, [this] { return m_now; });
        ASSERT_TRUE(accounts.disable(store, "Ann Lee").has_value());
    }
    // Found valid by the database within the last second: still taken.
    m_now += 999;
    EXPECT_EQ(signedLink(token)["code"], 0);
    // Now 1000 ms have passed since the database confirmed the token, and it is asked again. The
    // use at 999 ms must not have started a new second, or this request would still be accepted.
    m_now += 1;
    EXPECT_EQ(signedLink(token)["message"], "登陆已失效,请重新登陆");
}

TEST_F(CatalogueService, ALoginAndALinkMadeBeforeARestartStillWork) {
    const std::string token = login();
    // The path is cut out before the restart, while the base that the link starts with is still
    // the current one.
    const std::string link = target(signedLink(token)["data"]);
    // Reset first, so that the old server has stopped and closed its connections before the new
    // one opens the database. A plain assignment would build the second instance while the first
    // still ran.
    m_instance.reset();
    m_instance = std::make_unique<Instance>(m_dbUrl, m_filesUrl, m_now);
    EXPECT_EQ(signedLink(token)["code"], 0);
    // The new instance listens on another port; the path and query are what is signed.
    auto again = client().Get(link.c_str());
    ASSERT_TRUE(again);
    EXPECT_EQ(again->status, 200);
}

TEST_F(CatalogueService, CountsFailedLoginsPerPlayerOnlyBehindTheTrustedFront) {
    struct Case {
        const char* name;
        std::string trustedProxy;
        bool otherPlayerRefused;  // after ten failures of the first player
    };
    // With the front trusted, the ten failures count against the address it forwards, so a second
    // player is let in. With another proxy trusted, the header is ignored and both players count
    // as the one loopback peer, so the second is refused too.
    const Case cases[] = {
        // Every connection comes from 127.0.0.1, the front.
        {"behind the trusted front", "127.0.0.1", false},
        // Anyone could write X-Forwarded-For; from elsewhere the peer is the player.
        {"from a peer that is not the front", "10.9.9.9", true},
    };
    const std::string wrong = "password=" + passwordDigest("wrong") + "&userName=Ann+Lee";
    const std::string right =
        "password=" + passwordDigest("a secret password") + "&userName=Ann+Lee";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh window of the throttle for each case.
        m_now += 16 * 60 * 1000;
        m_instance->service->trustedProxy = c.trustedProxy;
        for (int i = 0; i < 10; ++i) {
            EXPECT_EQ(post("/app/login", wrong, {{"X-Forwarded-For", "203.0.113.7"}})["code"], 1);
        }
        // The eleventh try carries the right password and is still refused: once the limit is
        // reached, a correct password does not help.
        EXPECT_EQ(post("/app/login", right, {{"X-Forwarded-For", "203.0.113.7"}})["message"],
                  "登录尝试过多，请稍后再试");
        // A client's own entry further left changes nothing: the front appends the truth.
        const json other =
            post("/app/login", right, {{"X-Forwarded-For", "203.0.113.7, 198.51.100.2"}});
        if (c.otherPlayerRefused) {
            EXPECT_EQ(other["message"], "登录尝试过多，请稍后再试");
        } else {
            EXPECT_EQ(other["code"], 0) << other.dump();
        }
    }
}

TEST_F(CatalogueService, CoversServeOnlyCovers) {
    // The cover is found under its hash even with a "-160" suffix.
    auto cover = client().Get(("/covers/" + m_coverSha + "-160").c_str());
    ASSERT_TRUE(cover);
    EXPECT_EQ(cover->status, 200);
    // The archive's hash names a file that is stored, so the 404 comes from its kind and not from
    // a missing file.
    auto archive = client().Get(("/covers/" + m_archiveSha).c_str());
    ASSERT_TRUE(archive);
    EXPECT_EQ(archive->status, 404);
}

TEST_F(CatalogueService, RefusesABodyOverOneMebibyte) {
    // The value alone is 1,048,577 bytes, one more than a mebibyte. The answer is status 413, not
    // the envelope with code 1 that a keyword of 101 characters gets.
    auto res = client().Post("/app/addons/get_list_by_keyword",
                             "keyword=" + std::string((1 << 20) + 1, 'x'), kForm);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 413);
}

TEST_F(CatalogueService, AnswersHealthAndMetrics) {
    login();
    // A wrong password is still answered with HTTP status 200, the failure being in the envelope's
    // code. So the route counts 2 requests under status 200, and the failed logins are a count of
    // their own.
    post("/app/login", "password=" + passwordDigest("wrong") + "&userName=Ann+Lee");
    auto health = client().Get("/healthz");
    ASSERT_TRUE(health);
    EXPECT_EQ(health->status, 200);
    auto metrics = client().Get("/metrics");
    ASSERT_TRUE(metrics);
    EXPECT_NE(metrics->body.find(
                  "veltro_catalogue_requests_total{route=\"/app/login\",status=\"200\"} 2"),
              std::string::npos)
        << metrics->body;
    EXPECT_NE(metrics->body.find("veltro_catalogue_failed_logins_total 1"), std::string::npos);
    EXPECT_NE(metrics->body.find("veltro_catalogue_request_seconds_count"), std::string::npos);
}

TEST_F(CatalogueService, NeitherTheDatabaseNorTheLogHoldsASecret) {
    // Made before the first request, so that the login's own log line is captured too.
    test::LogCapture log;
    const std::string token = login();
    const std::string link = signedLink(token)["data"];
    // The link is really fetched, so that a request with a signature in its query passes through
    // the logging as well.
    ASSERT_TRUE(client().Get(target(link).c_str()));
    post("/app/login", "password=" + passwordDigest("a wrong password") + "&userName=Ann+Lee");
    m_instance.reset();  // every write is in the files now
    std::string stored;
    // Reads the files directly in the folder: the database and whatever SQLite keeps beside it.
    // The stored archives lie in a subfolder and are not read.
    for (const auto& entry : std::filesystem::directory_iterator(m_dir.path())) {
        if (entry.is_regular_file()) stored += test::readFile(entry.path());
    }
    std::string logged;
    for (const auto& line : log.lines()) logged += line + "\n";
    // Shows that the log was captured at all; with an empty one the searches below would pass
    // without proving anything.
    EXPECT_NE(logged.find("POST /app/login 200"), std::string::npos) << logged;
    // "signature=" is ten characters long, and the signature runs from there to the end of the
    // link.
    const std::string signature = link.substr(link.find("signature=") + 10);
    for (const std::string& secret :
         {std::string("a secret password"), passwordDigest("a secret password"),
          passwordDigest("a wrong password"), token, signature}) {
        SCOPED_TRACE(secret);
        EXPECT_EQ(stored.find(secret), std::string::npos);
        EXPECT_EQ(logged.find(secret), std::string::npos);
    }
}

}  // namespace
}  // namespace veltro::catalogue
