// The catalogue server served on a loopback port from a small data folder of the test's own,
// asked with real HTTP requests shaped as the program sends them.
#include <gtest/gtest.h>
#include <httplib.h>

#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "accounts.h"
#include "catalogue_data.h"
#include "endpoints.h"
#include "loopback_server.h"
#include "service.h"
#include "temp_dir.h"

namespace veltro::catalogue {
namespace {

using nlohmann::json;

constexpr const char* kForm = "application/x-www-form-urlencoded";

// The password records are made at run time by the server's own makeUser and userJson, so the file
// matches whatever form the accounts code reads. Bob's password is empty on purpose: a login case
// needs an account whose digest is that of no characters.
json usersJson() {
    json users = json::array();
    for (const auto& [name, password] : {std::pair{"Ann Lee", "secret"}, {"bob", ""}}) {
        users.push_back(userJson(makeUser(name, password, 1000)));
    }
    return users;
}

// Writes the fixture that the expected values in the tests are taken from, so a changed name,
// version or category here must be followed there. It has to run before openService, which is
// given this folder.
void writeDataFolder(const std::filesystem::path& root) {
    using test::writeFile;
    // Category 11 is a child of category 1. Foo-Bar is filed under 11 and Baz under 1 itself,
    // which lets a query for 1 show that children are included, while a query for 11 returns
    // Foo-Bar alone.
    writeFile(root / "categories.json",
              R"([{"id": 1, "appName": "界面", "name": "界面", "parent": 0},
                  {"id": 11, "name": "背包", "parent": 1}])");
    // Versions 3 and 5 are the thresholds of the names test, and topicId, not id, is what the
    // topic page is asked by. The brief carries markup so that the page can be checked for
    // escaping it.
    writeFile(root / "addons.json",
              R"([{"id": 1, "topicId": 501, "name": "Foo-Bar", "version": 3, "categories": [11],
                   "brief": "背包 <b>整合</b>", "cover": "Foo_Bar", "recommended": true},
                  {"id": 2, "topicId": 502, "name": "Baz", "version": 5, "categories": [1]}])");
    // The server puts its own address in place of {base}, with a trailing slash:
    // "{base}bbs/user/register.html" is expected back as the server's address followed by
    // "/bbs/user/register.html". The text after the placeholder therefore starts without a slash.
    writeFile(
        root / "advertisements.json",
        R"({"PC客户端服务器列表广告": {"code": "<option realmlist=\"r1\" website=\"{base}\" register=\"{base}bbs/user/register.html\">一</option>"}})");
    writeFile(root / "update.json", R"({"versionCode": 1404, "webUrl": "{base}release"})");
    writeFile(root / "users.json", usersJson().dump());
    // Foo-Bar exists only as a folder, so its archive has to be built from these two files. Baz
    // has both a folder and a .zip, and the test for it expects the .zip to win.
    writeFile(root / "addons/Foo-Bar/Foo-Bar.toc", "## Title: Foo Bar\n## Version: 3\n");
    writeFile(root / "addons/Foo-Bar/core.lua", "print('foo')\n");
    writeFile(root / "addons/Baz/Baz.toc", "## Title: Baz\n");
    writeFile(root / "addons/Baz.zip", "PK\x03\x04 prebuilt, served as it is");
    writeFile(root / "covers/Foo_Bar.png", "\x89PNG not really");
}

// Gives each test its own data folder, service and server, so tokens, faults and a replaced clock
// never leak from one test into another.
class CatalogueServer : public ::testing::Test {
  protected:
    // The order matters: the data must exist before the service opens it, and the endpoints are
    // registered before the server starts answering. If opening fails, the assertion ends the
    // set-up and GoogleTest skips the test body, so no test meets a null m_service.
    void SetUp() override {
        writeDataFolder(m_data.path());
        // Links live for 60 seconds, and the expiry test moves the clock by 61 to get just past
        // that. The two numbers have to change together.
        auto service =
            openService({.dataFolder = m_data.path(), .signKey = "", .linkTtlSeconds = 60});
        ASSERT_TRUE(service) << service.error().text();
        m_service = std::move(*service);
        registerEndpoints(m_server.server(), *m_service);
        m_server.start();
    }

    // Each call makes a new client, so no header or connection carries over and a test must pass
    // the token with each request that needs it.
    httplib::Client client() const { return httplib::Client("127.0.0.1", m_server.port()); }

    // Sends a form and returns the parsed answer, or a null value when no response came. It
    // expects status 200 even for refusals, because the API reports those in "code"; a test that
    // expects another status has to call client() itself.
    json post(const std::string& path, const std::string& body,
              const httplib::Headers& headers = {}) {
        // The result is false only when the transfer itself failed. An HTTP error status still
        // gives a true result, hence the separate check of the status.
        auto res = client().Post(path.c_str(), headers, body, kForm);
        EXPECT_TRUE(res);
        if (!res) return {};
        EXPECT_EQ(res->status, 200);
        return json::parse(res->body);
    }

    // Logs in as Ann Lee and returns the new token. The blank in the name travels as "+", as form
    // encoding has it. A refused login has empty data, so the failure then shows up in the request
    // that uses the token.
    std::string login() {
        return post("/app/login", "password=" + md5Hex("secret") + "&userName=Ann+Lee")["data"];
    }

    // Trades the plain address of an archive for a signed one, logging in anew each time. The
    // address is percent-encoded because it is itself the value of a form field, and the token
    // goes into the Authorization header without a scheme word.
    std::string signedLink(const std::string& name) {
        const std::string url = m_server.url("/files/" + name);
        json answer =
            post("/app/addons/get_signed_url", "url=" + httplib::detail::encode_query_param(url),
                 {{"Authorization", login()}});
        EXPECT_EQ(answer["code"], 0);
        return answer["data"];
    }

    // The path and query of a link on this server.
    std::string target(const std::string& link) const {
        // Cuts off as many characters as the server's address has, leaving for example
        // "/files/Foo-Bar.zip?expires=...&signature=...". The start is not compared, so the link
        // must really be one of this server's.
        return link.substr(m_server.url("").size());
    }

    // Members are destroyed in reverse order: first the server, then the service its endpoints
    // work on, then the data folder. Reordering them would take the service away while the server
    // still exists.
    test::TempDir m_data;
    std::unique_ptr<Service> m_service;
    test::LoopbackServer m_server;
};

TEST_F(CatalogueServer, LogsInWithTheDigestOnly) {
    struct Case {
        const char* name;
        std::string body;
        int code;
    };
    // The refusals cover the digest of a password in other letter case, the password sent in
    // clear, and a name in other letter case, which counts as an unknown user. Names and passwords
    // are thus both matched exactly.
    const Case cases[] = {
        {"name with a blank, right digest", "password=" + md5Hex("secret") + "&userName=Ann+Lee",
         0},
        {"empty password", "password=" + md5Hex("") + "&userName=bob", 0},
        {"wrong password", "password=" + md5Hex("Secret") + "&userName=Ann+Lee", 1},
        {"the password itself", "password=secret&userName=Ann+Lee", 1},
        {"unknown user", "password=" + md5Hex("secret") + "&userName=ann+lee", 1},
        {"no password", "userName=bob", 1},
    };
    // Holds the token of the last successful login, so Bob's token is compared with Ann's and a
    // server that hands out one fixed token fails.
    std::string previous;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        json answer = post("/app/login", c.body);
        EXPECT_EQ(answer["code"], c.code);
        if (c.code == 0) {
            const std::string token = answer["data"];
            EXPECT_EQ(token.size(), 64u);
            EXPECT_NE(token, previous);
            EXPECT_TRUE(m_service->accounts.knowsToken(token));
            previous = token;
        } else {
            EXPECT_EQ(answer["data"], "");
            EXPECT_FALSE(answer["message"].get<std::string>().empty());
        }
    }
}

TEST_F(CatalogueServer, SignsOnlyForAKnownTokenAndAKnownArchive) {
    const std::string url = httplib::detail::encode_query_param(m_server.url("/files/Foo-Bar.zip"));
    json noToken = post("/app/addons/get_signed_url", "url=" + url);
    EXPECT_EQ(noToken["code"], 1);
    json madeUp = post("/app/addons/get_signed_url", "url=" + url, {{"Authorization", "abc"}});
    EXPECT_EQ(madeUp["code"], 1);
    // The token is good and the file name is in the catalogue, but the host is not this server.
    // The refusal shows that the whole address is matched, not just its last part.
    json unknown =
        post("/app/addons/get_signed_url", "url=http%3A%2F%2Felsewhere%2Ffiles%2FFoo-Bar.zip",
             {{"Authorization", login()}});
    EXPECT_EQ(unknown["code"], 1);
    // Searching backwards from position 0 can only match at the very start, so this is a "starts
    // with" check.
    EXPECT_EQ(signedLink("Foo-Bar.zip").rfind(m_server.url("/files/Foo-Bar.zip?expires="), 0), 0u);
}

TEST_F(CatalogueServer, DownloadsNeedAValidUnexpiredSignature) {
    const std::string link = target(signedLink("Foo-Bar.zip"));
    const std::string unsignedPath = link.substr(0, link.find('?'));
    std::string tampered = link;
    // The signature is the last parameter, so this alters its last digit. A '0' becomes '1' and
    // anything else becomes '0', which guarantees a change and still leaves a hexadecimal digit.
    tampered.back() = tampered.back() == '0' ? '1' : '0';
    struct Case {
        const char* name;
        std::string target;
        int status;
    };
    // The last case puts Foo-Bar's untouched query behind Baz's path. Its 403 shows that a
    // signature belongs to one path and cannot be carried to another archive.
    const Case cases[] = {
        {"signed", link, 200},
        {"unsigned", unsignedPath, 403},
        {"bad signature", tampered, 403},
        {"signature of another archive", "/files/Baz.zip" + link.substr(link.find('?')), 403},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto res = client().Get(c.target.c_str());
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, c.status);
        if (c.status == 200) {
            EXPECT_EQ(res->body, m_service->archives.at("Foo-Bar.zip"));
        }
    }

    // The link was issued at this moment or earlier, so it expires at issued + 60 at the latest
    // and a clock fixed at issued + 61 is past that. Replacing the clock avoids a real wait of a
    // minute.
    const auto issued = m_service->now();
    m_service->now = [issued] { return issued + 61; };
    auto late = client().Get(link.c_str());
    ASSERT_TRUE(late);
    EXPECT_EQ(late->status, 403);
    // Expired and badly signed links both answer 403; only the text tells that expiry was the
    // reason here.
    EXPECT_EQ(late->body, "download link has expired\n");
}

TEST_F(CatalogueServer, HeadAnnouncesTheLengthGetSends) {
    const std::string link = target(signedLink("Foo-Bar.zip"));
    auto head = client().Head(link.c_str());
    auto get = client().Get(link.c_str());
    ASSERT_TRUE(head);
    ASSERT_TRUE(get);
    EXPECT_EQ(head->status, 200);
    EXPECT_EQ(head->body, "");
    EXPECT_EQ(head->get_header_value("Content-Length"), std::to_string(get->body.size()));
    // A ZIP archive holding the add-on's folder.
    EXPECT_EQ(get->body.substr(0, 4), "PK\x03\x04");
    // A ZIP archive stores its entry names uncompressed, so they can be searched for in the raw
    // bytes without unpacking.
    EXPECT_NE(get->body.find("Foo-Bar/Foo-Bar.toc"), std::string::npos);
    EXPECT_NE(get->body.find("Foo-Bar/core.lua"), std::string::npos);
}

TEST_F(CatalogueServer, ServesAPrebuiltArchiveByteForByte) {
    auto get = client().Get(target(signedLink("Baz.zip")).c_str());
    ASSERT_TRUE(get);
    EXPECT_EQ(get->body, "PK\x03\x04 prebuilt, served as it is");
}

TEST_F(CatalogueServer, NamesAnswerListsTheNewerCatalogueVersions) {
    struct Case {
        const char* name;
        const char* body;
        std::vector<std::string> names;
    };
    // Each entry is a name, a dash and the installed version. Foo-Bar has a dash of its own, so
    // the version is what follows the last one: "Foo-Bar-0" means version 0, which is below 3 and
    // gets listed. "BAZ-6" is above 5 and is left out, and a bare "Baz" is listed as if it needed
    // updating.
    const Case cases[] = {
        {"never installed and older", "names=Foo-Bar-0%2CBaz-4", {"Foo-Bar", "Baz"}},
        {"up to date", "names=Foo-Bar-3%2CBaz-5", {}},
        {"letter case ignored, newer installed", "names=foo-bar-1%2CBAZ-6", {"Foo-Bar"}},
        {"no version part", "names=Baz", {"Baz"}},
        {"not in the catalogue", "names=Other-1", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        json answer = post("/app/addons/get_list_by_names", c.body);
        EXPECT_EQ(answer["code"], 0);
        std::vector<std::string> names;
        for (const auto& addon : answer["data"]) names.push_back(addon["name"]);
        EXPECT_EQ(names, c.names);
    }
    json one = post("/app/addons/get_list_by_names", "names=Foo-Bar-0")["data"][0];
    // The listed path carries no signature, so it must go through get_signed_url before it can be
    // downloaded.
    EXPECT_EQ(one["path"], m_server.url("/files/Foo-Bar.zip"));
    EXPECT_EQ(one["cover"], m_server.url("/covers/Foo_Bar"));
    EXPECT_EQ(one["version"], 3);
}

TEST_F(CatalogueServer, ListsByCategoryAndKeyword) {
    struct Case {
        const char* name;
        const char* path;
        const char* body;
        std::vector<std::string> names;
    };
    // Negative module ids select special lists instead of a category. The names are compared as
    // vectors, so the order of the answer counts as well.
    const Case cases[] = {
        {"recommended", "/app/addons/get_list_by_module_id", "module_id=-1", {"Foo-Bar"}},
        {"latest", "/app/addons/get_list_by_module_id", "module_id=-2", {"Foo-Bar", "Baz"}},
        {"top level holds its children",
         "/app/addons/get_list_by_module_id",
         "module_id=1",
         {"Foo-Bar", "Baz"}},
        {"sub-category", "/app/addons/get_list_by_module_id", "module_id=11", {"Foo-Bar"}},
        {"keyword in the brief",
         "/app/addons/get_list_by_keyword",
         "keyword=%E6%95%B4%E5%90%88",
         {"Foo-Bar"}},
        {"keyword in any case", "/app/addons/get_list_by_keyword", "keyword=bAZ", {"Baz"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> names;
        const json answer = post(c.path, c.body);
        for (const auto& addon : answer["data"]) names.push_back(addon["name"]);
        EXPECT_EQ(names, c.names);
    }
}

TEST_F(CatalogueServer, ServesUpdateAdvertisementAndPages) {
    auto update = client().Get("/update/check/PC-mac");
    ASSERT_TRUE(update);
    EXPECT_EQ(json::parse(update->body)["data"]["webUrl"], m_server.url("/release"));

    json adv = post("/adv/get_by_name",
                    "name=PC%E5%AE%A2%E6%88%B7%E7%AB%AF%E6%9C%8D%E5%8A%A1%E5%99%A8"
                    "%E5%88%97%E8%A1%A8%E5%B9%BF%E5%91%8A");
    EXPECT_EQ(adv["code"], 0);
    EXPECT_EQ(adv["data"]["code"], "<option realmlist=\"r1\" website=\"" + m_server.url("/") +
                                       "\" register=\"" + m_server.url("/bbs/user/register.html") +
                                       "\">一</option>");
    EXPECT_EQ(post("/adv/get_by_name", "name=none")["code"], 1);

    auto topic = client().Get("/topic/501-1");
    ASSERT_TRUE(topic);
    EXPECT_EQ(topic->status, 200);
    // The markup of the brief must arrive as visible text, not as tags.
    EXPECT_NE(topic->body.find("背包 &lt;b&gt;整合&lt;/b&gt;"), std::string::npos);
    EXPECT_EQ(topic->body.find("<script"), std::string::npos);
    auto missing = client().Get("/topic/999-1");
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->status, 404);

    // The file on disk is Foo_Bar.png. The request has a "-80" suffix and no extension, and still
    // has to find it.
    auto cover = client().Get("/covers/Foo_Bar-80");
    ASSERT_TRUE(cover);
    EXPECT_EQ(cover->get_header_value("Content-Type"), "image/png");
}

// Fault keys are request paths without the leading slash, and "files" stands for the downloads of
// any archive. Signing is not faulted, so signedLink still works while the download breaks.
TEST_F(CatalogueServer, FaultsSetByTheControlEndpointTakeEffect) {
    auto set = client().Post("/__faults",
                             R"({"app/addons/get_module_list": {"status": 500, "nonJson": true},
                                 "adv/get_by_name": {"status": 503, "code": 7, "message": "维护中"},
                                 "files": {"cutShort": true}})",
                             "application/json");
    ASSERT_TRUE(set);
    EXPECT_EQ(set->status, 200);

    auto modules = client().Get("/app/addons/get_module_list");
    ASSERT_TRUE(modules);
    EXPECT_EQ(modules->status, 500);
    // The third argument turns exceptions off, so a body that is not JSON yields a discarded value
    // that can be tested.
    EXPECT_TRUE(json::parse(modules->body, nullptr, false).is_discarded());

    // Sent without post(), which would object to the 503. Unfaulted, this name gives code 1, so
    // the 7 can only come from the fault.
    auto adv = client().Post("/adv/get_by_name", "name=none", kForm);
    ASSERT_TRUE(adv);
    EXPECT_EQ(adv->status, 503);
    EXPECT_EQ(json::parse(adv->body)["code"], 7);
    EXPECT_EQ(json::parse(adv->body)["message"], "维护中");

    // The transfer stops half-way, so the client sees a broken answer rather than a body.
    const std::string link = target(signedLink("Foo-Bar.zip"));
    auto cut = client().Get(link.c_str());
    EXPECT_FALSE(cut);

    auto bad = client().Post("/__faults", R"({"files": {"status": "x"}})", "application/json");
    ASSERT_TRUE(bad);
    EXPECT_EQ(bad->status, 400);

    // Deleting drops the faults set so far; the module list, which failed above, must then answer
    // normally with both categories.
    ASSERT_TRUE(client().Delete("/__faults"));
    auto healthy = client().Get("/app/addons/get_module_list");
    ASSERT_TRUE(healthy);
    EXPECT_EQ(healthy->status, 200);
    EXPECT_EQ(json::parse(healthy->body)["data"].size(), 2u);
}

TEST_F(CatalogueServer, AnArchivesOwnFaultWinsOverTheDownloadsFault) {
    // One archive fails, the others arrive whole though slowly.
    auto set = client().Post("/__faults",
                             R"({"files/Baz.zip": {"status": 500},
                                 "files": {"bytesPerSecond": 4000}})",
                             "application/json");
    ASSERT_TRUE(set);
    ASSERT_EQ(set->status, 200);

    auto failing = client().Get(target(signedLink("Baz.zip")).c_str());
    ASSERT_TRUE(failing);
    EXPECT_EQ(failing->status, 500);

    ASSERT_TRUE(client().Delete("/__faults"));
    // Fetched with no fault set, this copy is the reference that the slowed download is compared
    // with. The faults were cleared for it, so the speed limit has to be set again afterwards.
    auto whole = client().Get(target(signedLink("Foo-Bar.zip")).c_str());
    ASSERT_TRUE(whole);
    ASSERT_TRUE(
        client().Post("/__faults", R"({"files": {"bytesPerSecond": 4000}})", "application/json"));
    auto slow = client().Get(target(signedLink("Foo-Bar.zip")).c_str());
    ASSERT_TRUE(slow);
    EXPECT_EQ(slow->status, 200);
    EXPECT_EQ(slow->body, whole->body);
}

}  // namespace
}  // namespace veltro::catalogue
