/*
 * Runs CatalogueClient against real HTTP servers on the loopback address and checks both ends: the
 * request as the server received it and the result the caller gets. FakeCatalogue covers the tests
 * that need fixed answers per path; tests of cookies, redirects and compression set up their own
 * handlers. Failures without an answer are provoked with the address of a server that has already
 * gone. Handlers run on server threads, so what they share with a test is guarded by a mutex.
 */
#include "service/catalogue_client.h"

#include <gtest/gtest.h>

#include "log_capture.h"

#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include "loopback_server.h"
#include "model/catalogue_decoding.h"
#include "service/login.h"
#include "util/logger.h"

namespace veltro {
namespace {

// What the server saw of one request.
struct Seen {
    std::string method;
    std::string path;
    std::string body;
    httplib::Headers headers;

    std::string header(const std::string& name) const {
        // A missing header gives a marker instead of an empty string, so a header sent with no
        // value is not mistaken for one that was left out.
        auto it = headers.find(name);
        return it == headers.end() ? "<absent>" : it->second;
    }
};

// A loopback catalogue service that records every request and answers each path with
// the status and body set for it.
class FakeCatalogue {
  public:
    struct Answer {
        int status = 200;
        std::string body;
    };

    FakeCatalogue() {
        auto handle = [this](const httplib::Request& req, httplib::Response& res) {
            // Held for the whole handler, as the test thread may change the answers or read the
            // records meanwhile. The request is recorded before its answer is looked up, so one to
            // an unexpected path is counted too, although it gets a 404.
            std::lock_guard lock(m_mutex);
            m_seen.push_back({req.method, req.path, req.body, req.headers});
            auto it = m_answers.find(req.path);
            const Answer answer = it == m_answers.end() ? Answer{404, "not found"} : it->second;
            res.status = answer.status;
            res.set_content(answer.body, "application/json");
        };
        m_server.server().Get(".*", handle);
        m_server.server().Post(".*", handle);
        m_server.start();
    }

    void answer(const std::string& path, int status, std::string body) {
        std::lock_guard lock(m_mutex);
        // Replaces an earlier answer for the same path, which lets a table of cases reuse one
        // server.
        m_answers[path] = {status, std::move(body)};
    }
    std::vector<Seen> seen() {
        std::lock_guard lock(m_mutex);
        // A copy, so the caller can go through it after the lock is released while new requests
        // may still arrive.
        return m_seen;
    }
    std::string baseUrl() const { return m_server.url("/"); }
    test::LoopbackServer& loopback() { return m_server; }

  private:
    std::mutex m_mutex;
    std::map<std::string, Answer> m_answers;
    std::vector<Seen> m_seen;
    // Declared last and therefore destroyed first, while the mutex, answers and records that its
    // handler uses still exist.
    test::LoopbackServer m_server;
};

// The decoding error that a body gives as a text answer.
Error decodeTextAnswerError(std::string_view body) {
    // Expected errors are taken from the decoder itself, so the client tests do not repeat its
    // wording. A body that decodes well gives "none", which would make a wrongly chosen sample
    // show up in the comparison.
    return decodeTextAnswer(body).error.value_or(Error("none"));
}

// A base URL where nothing listens: a server's port, taken and given back.
std::string unreachableBaseUrl() {
    test::LoopbackServer gone;
    gone.start();
    // The returned string is built before the local server is destroyed, so the port is known but
    // closed by the time the caller uses it.
    return gone.url("/");
}

using test::LogCapture;

TEST(CatalogueClient, EachEndpointSendsItsRequest) {
    FakeCatalogue service;
    const CatalogueClient client(service.baseUrl());
    TocInfo foo;
    foo.Name = "Foo Bar";
    foo.Ferrule_Version = 2;
    const TocInfo installed[] = {foo};

    struct Case {
        const char* name;
        std::function<void()> send;
        std::string method;
        std::string path;
        std::string body;
    };
    // Bodies are compared as sent, so field order and form encoding count. The category id loses
    // its outer blanks, and the keyword its leading ideographic space and trailing blank, while
    // the inner blank becomes a plus sign. An installed addon is sent as its name, a hyphen and
    // its version: "Foo Bar" with 2 gives Foo+Bar-2. In the signed link the slash, question mark
    // and equals sign are escaped too, as %2F, %3F and %3D, which keeps them part of the value.
    const Case cases[] = {
        {"categories", [&] { client.getModuleList(); }, "GET", "/app/addons/get_module_list", ""},
        {"list by category", [&] { client.getListByModuleId(" -1 "); }, "POST",
         "/app/addons/get_list_by_module_id", "module_id=-1"},
        {"keyword", [&] { client.getListByKeyword("\u3000魔兽 世界 "); }, "POST",
         "/app/addons/get_list_by_keyword", "keyword=%E9%AD%94%E5%85%BD+%E4%B8%96%E7%95%8C"},
        {"names", [&] { client.getListByNames(installed); }, "POST",
         "/app/addons/get_list_by_names", "names=Foo+Bar-2"},
        {"advertisement", [&] { client.getAdvByName("pc_server_list"); }, "POST",
         "/adv/get_by_name", "name=pc_server_list"},
        {"update check", [&] { client.checkUpdate(); }, "GET", "/update/check/PC-mac", ""},
        {"login", [&] { client.postLogin("玩家 1", ""); }, "POST", "/app/login",
         "password=d47674ac2c7e54972b55dccb0338e717&userName=%E7%8E%A9%E5%AE%B6+1"},
        {"signed link", [&] { client.getSignedUrl("addons/a b.zip?x=1", "tok"); }, "POST",
         "/app/addons/get_signed_url", "url=addons%2Fa+b.zip%3Fx%3D1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The records pile up over the cases, so each one is judged by the growth: exactly one
        // request per call.
        const std::size_t before = service.seen().size();
        c.send();
        const auto seen = service.seen();
        // Must stop the test on failure, since back() on an empty vector is undefined.
        ASSERT_EQ(seen.size(), before + 1);
        const Seen& request = seen.back();
        EXPECT_EQ(request.method, c.method);
        EXPECT_EQ(request.path, c.path);
        EXPECT_EQ(request.body, c.body);
        EXPECT_EQ(request.header("Connection"), "close");
        EXPECT_EQ(request.header("Cookie"), "<absent>");
        EXPECT_EQ(request.header("User-Agent"), "<absent>");
        EXPECT_NE(request.header("Accept-Encoding").find("gzip"), std::string::npos);
        // The token goes out as it is, without a scheme such as Bearer in front, and to the
        // signed-link endpoint alone.
        EXPECT_EQ(request.header("Authorization"),
                  c.path == "/app/addons/get_signed_url" ? "tok" : "<absent>");
        EXPECT_EQ(request.header("Content-Type"),
                  c.method == "POST" ? "application/x-www-form-urlencoded" : "<absent>");
        // A client that announces Expect: 100-continue may hold its body back until the server
        // replies to that, which would delay a POST.
        EXPECT_EQ(request.header("Expect"), "<absent>");
    }
}

// Blank input is recognised after trimming, and the ideographic space counts as blank. The empty
// optional means that no request was made, which callers can tell from a request that failed; the
// record count confirms it.
TEST(CatalogueClient, NothingIsSentForEmptyFields) {
    FakeCatalogue service;
    const CatalogueClient client(service.baseUrl());
    EXPECT_FALSE(client.getListByModuleId("   ").has_value());
    EXPECT_FALSE(client.getListByModuleId("").has_value());
    EXPECT_FALSE(client.getListByKeyword("\t\u3000").has_value());
    EXPECT_FALSE(client.getListByNames({}).has_value());
    EXPECT_EQ(service.seen().size(), 0u);
}

TEST(CatalogueClient, OutcomesOfAListRequest) {
    FakeCatalogue service;
    const CatalogueClient client(service.baseUrl());
    struct Case {
        const char* name;
        int status;
        std::string body;
        std::size_t records;
        std::int64_t code;
        bool failed;
    };
    // For lists, failed() follows the decoding errors, not the HTTP status or the code: a status
    // 500 with a readable envelope passes, and so does a refusal with code 1. Records and errors
    // can come together: the version given as a string is an error, yet both records are kept. The
    // HTML page leaves Code at 0, so a zero code alone does not prove success.
    const Case cases[] = {
        {"success", 200, R"({"code":0,"message":"","data":[{"name":"A"},{"name":"B"}]})", 2, 0,
         false},
        {"refusal is still rendered", 200, R"({"code":1,"message":"no","data":[{"name":"A"}]})", 1,
         1, false},
        {"status 500 with an envelope", 500, R"({"code":0,"data":[{"name":"A"}]})", 1, 0, false},
        {"status 500 with a page", 500, "<html>boom</html>", 0, 0, true},
        {"null data", 200, R"({"code":0,"data":null})", 0, 0, false},
        {"one bad field", 200, R"({"code":0,"data":[{"version":"2","name":"A"},{"name":"B"}]})", 2,
         0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        service.answer("/app/addons/get_list_by_keyword", c.status, c.body);
        const auto reply = client.getListByKeyword("x");
        ASSERT_TRUE(reply.has_value());
        EXPECT_EQ(reply->envelope.Data.size(), c.records);
        EXPECT_EQ(reply->envelope.Code, c.code);
        EXPECT_EQ(reply->failed(), c.failed);
    }

    const auto unreachable = CatalogueClient(unreachableBaseUrl()).getModuleList();
    ASSERT_EQ(unreachable.errors.size(), 1u);
    EXPECT_NE(unreachable.firstError().text().find("GET http://127.0.0.1:"), std::string::npos);
    // Without an answer the envelope stays empty but usable, so a caller can read the data without
    // checking for errors first.
    EXPECT_EQ(unreachable.envelope.Data.size(), 0u);
}

TEST(CatalogueClient, CookiesDoNotSurviveARequest) {
    test::LoopbackServer server;
    std::mutex mutex;
    std::vector<std::string> cookies;
    server.server().Get("/app/addons/get_module_list",
                        [&](const httplib::Request& req, httplib::Response& res) {
                            std::lock_guard lock(mutex);
                            // get_header_value gives an empty string for an absent header, hence
                            // the two empty entries expected below. The cookie is valid for the
                            // whole site, so a client that kept it would send it with the second
                            // request.
                            cookies.push_back(req.get_header_value("Cookie"));
                            res.set_header("Set-Cookie", "session=1; Path=/");
                            res.set_content(R"({"code":0})", "application/json");
                        });
    server.start();
    const CatalogueClient client(server.url("/"));
    client.getModuleList();
    client.getModuleList();
    std::lock_guard lock(mutex);
    EXPECT_EQ(cookies, (std::vector<std::string>{"", ""}));
}

TEST(CatalogueClient, RedirectsAreFollowedUpToTen) {
    test::LoopbackServer server;
    // The base URL carries the hop count and the client appends its usual path to it. Each answer
    // redirects to the next lower number until 0 delivers the data, so /hop/10/ takes exactly ten
    // redirects and /hop/11/ one too many.
    server.server().Get(R"(/hop/(\d+)/update/check/PC-mac)", [](const httplib::Request& req,
                                                                httplib::Response& res) {
        const int hop = std::stoi(req.matches[1]);
        if (hop > 0) {
            res.set_redirect("/hop/" + std::to_string(hop - 1) + "/update/check/PC-mac");
        } else {
            res.set_content(R"({"code":0,"data":{"versionCode":1404}})", "application/json");
        }
    });
    server.start();
    const auto ten = CatalogueClient(server.url("/hop/10/")).checkUpdate();
    EXPECT_FALSE(ten.failed());
    // Shows that the data came from the last hop; a default value would not match.
    EXPECT_EQ(ten.envelope.Data.VersionCode, 1404);
    const auto eleven = CatalogueClient(server.url("/hop/11/")).checkUpdate();
    EXPECT_TRUE(eleven.failed());
}

TEST(CatalogueClient, CompressedAnswersAreDecompressed) {
    test::LoopbackServer server;
    // Long enough for the server to compress it.
    const std::string comment(4000, 'x');
    server.server().Get("/update/check/PC-mac",
                        [&](const httplib::Request&, httplib::Response& res) {
                            res.set_content(R"({"code":0,"data":{"comment":")" + comment + R"("}})",
                                            "application/json");
                        });
    server.start();
    const auto reply = CatalogueClient(server.url("/")).checkUpdate();
    EXPECT_FALSE(reply.failed());
    // Equality of all 4000 characters shows that decompression took place before decoding and lost
    // nothing.
    EXPECT_EQ(reply.envelope.Data.Comment, comment);
}

TEST(CatalogueClient, SignedUrlOutcomes) {
    FakeCatalogue service;
    const CatalogueClient client(service.baseUrl());
    struct Case {
        const char* name;
        int status;
        std::string body;
        std::expected<std::string, Error> result;
    };
    // Here the HTTP status does count, unlike for lists: a 500 fails even with a valid envelope,
    // and the raw body becomes the error text. With status 200 a code other than 0 fails with the
    // service's message. An empty link under code 0 is still a success, so a caller that needs a
    // link has to check for that itself.
    const Case cases[] = {
        {"signed link", 200, R"({"code":0,"message":"","data":"http://cdn/a.zip?sig=1"})",
         "http://cdn/a.zip?sig=1"},
        {"empty link", 200, R"({"code":0,"message":"","data":""})", ""},
        {"code not 0", 200, R"({"code":401,"message":"请重新登录","data":""})",
         std::unexpected(Error("请重新登录"))},
        {"status 500 with a valid envelope", 500, R"({"code":0,"message":"","data":"x"})",
         std::unexpected(Error(R"({"code":0,"message":"","data":"x"})"))},
        {"status 403 with text", 403, "forbidden", std::unexpected(Error("forbidden"))},
        {"not JSON", 200, "oops", std::unexpected(decodeTextAnswerError("oops"))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        service.answer("/app/addons/get_signed_url", c.status, c.body);
        EXPECT_EQ(client.getSignedUrl("addons/a.zip", "tok"), c.result);
    }
}

TEST(CatalogueClient, SignedUrlFailuresAreLoggedAtInfoLevel) {
    // Has to exist before the call, or the line logged during the call would be missed.
    LogCapture log;
    const auto unreachable = CatalogueClient(unreachableBaseUrl()).getSignedUrl("a.zip", "tok");
    ASSERT_FALSE(unreachable.has_value());
    EXPECT_NE(unreachable.error().text().find("POST http://127.0.0.1:"), std::string::npos);
    const auto lines = log.lines();
    ASSERT_EQ(lines.size(), 1u);
    // The whole error text goes into a single log entry, even though it spans two lines when no
    // answer came.
    EXPECT_EQ(lines[0], "info getSignedUrl: " + unreachable.error().text());
}

TEST(CatalogueClient, LoginOutcomes) {
    FakeCatalogue service;
    const CatalogueClient client(service.baseUrl());
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        std::string body;
        std::expected<std::string, Error> result;
        std::size_t requests;
    };
    // The number of arguments is checked before anything is sent, so one or three of them cost no
    // request. A success without data gives an empty token, not an error.
    const Case cases[] = {
        {"one argument", {"u"}, "", std::unexpected(Error("参数不全")), 0},
        {"three arguments", {"u", "p", "x"}, "", std::unexpected(Error("参数不全")), 0},
        {"success", {"u", "p"}, R"({"code":0,"message":"","data":"tok-1"})", "tok-1", 1},
        {"success without data", {"u", "p"}, R"({"code":0,"message":""})", "", 1},
        {"refused",
         {"u", "p"},
         R"({"code":1,"message":"密码错误","data":""})",
         std::unexpected(Error("密码错误")),
         1},
        {"not JSON", {"u", "p"}, "<html>", std::unexpected(decodeTextAnswerError("<html>")), 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        service.answer("/app/login", 200, c.body);
        const std::size_t before = service.seen().size();
        EXPECT_EQ(requestLoginToken(client, c.arguments), c.result);
        // Compares with the count taken just before the call, because earlier cases have left
        // their requests in the same service.
        EXPECT_EQ(service.seen().size(), before + c.requests);
    }
    const auto unreachable = requestLoginToken(CatalogueClient(unreachableBaseUrl()),
                                               std::vector<std::string>{"u", "p"});
    ASSERT_FALSE(unreachable.has_value());
    EXPECT_NE(unreachable.error().text().find("POST http://127.0.0.1:"), std::string::npos);
}

TEST(CatalogueClient, NoAnswerIsToldInThePlayersWordsThenTheRequest) {
    const std::string base = unreachableBaseUrl();
    const CatalogueClient client(base);
    TocInfo installed;
    installed.Name = "Foo";
    struct Case {
        const char* name;
        std::function<std::optional<Error>()> request;
        std::string requestLine;  // how the second line begins
    };
    // The replies differ in type from endpoint to endpoint; this brings them to one type so that a
    // single table can hold them all. The login and signed-link calls return their error directly.
    const auto first = [](const auto& reply) { return std::optional<Error>(reply.firstError()); };
    const Case cases[] = {
        {"categories", [&] { return first(client.getModuleList()); },
         "GET " + base + "app/addons/get_module_list: "},
        {"a category's list", [&] { return first(*client.getListByModuleId("-1")); },
         "POST " + base + "app/addons/get_list_by_module_id: "},
        {"a search", [&] { return first(*client.getListByKeyword("x")); },
         "POST " + base + "app/addons/get_list_by_keyword: "},
        {"the update marks",
         [&] { return first(*client.getListByNames(std::span<const TocInfo>(&installed, 1))); },
         "POST " + base + "app/addons/get_list_by_names: "},
        {"the application's update", [&] { return first(client.checkUpdate()); },
         "GET " + base + "update/check/PC-mac: "},
        {"the login",
         [&] {
             return requestLoginToken(client, std::vector<std::string>{"u", "p"}).error();
         },
         "POST " + base + "app/login: "},
        {"a signed link", [&] { return client.getSignedUrl("a.zip", "tok").error(); },
         "POST " + base + "app/addons/get_signed_url: "},
    };
    // The address shown is the base URL with its final slash, the same string that begins the URL
    // in the second line.
    const std::string words = "无法连接 " + base +
                              " 的插件目录服务。请检查网络连接；服务地址由 VELTRO_SERVICE_URL "
                              "设置，详见 README。";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto error = c.request();
        ASSERT_TRUE(error.has_value());
        const std::string& text = error->text();
        const auto lineEnd = text.find('\n');
        // The text must have exactly two lines: this finds the one line break, and the last check
        // of the loop rules out another.
        ASSERT_NE(lineEnd, std::string::npos) << text;
        EXPECT_EQ(text.substr(0, lineEnd), words);
        const std::string second = text.substr(lineEnd + 1);
        EXPECT_EQ(second.substr(0, c.requestLine.size()), c.requestLine);
        EXPECT_GT(second.size(), c.requestLine.size()) << "the transport's reason";
        EXPECT_EQ(second.find('\n'), std::string::npos);
    }
}

// failed() is true in both cases, so it cannot tell an unreadable answer from none. Only answered
// separates them: it is true once a server has replied, even with a body that does not decode.
TEST(CatalogueClient, AReplyTellsWhetherAnAnswerCame) {
    FakeCatalogue service;
    service.answer("/app/addons/get_module_list", 200, "<html>");
    const auto undecoded = CatalogueClient(service.baseUrl()).getModuleList();
    EXPECT_TRUE(undecoded.failed());
    EXPECT_TRUE(undecoded.answered);
    const auto unreachable = CatalogueClient(unreachableBaseUrl()).getModuleList();
    EXPECT_TRUE(unreachable.failed());
    EXPECT_FALSE(unreachable.answered);
}

TEST(CatalogueClient, NoAnswerNeverShowsAPasswordOfTheAddress) {
    const std::string base = unreachableBaseUrl();  // http://127.0.0.1:PORT/
    const std::string withUser = "http://player:pw-in-url@" + base.substr(7);
    LogCapture log;
    const std::string texts[] = {
        CatalogueClient(withUser).getModuleList().firstError().text(),
        CatalogueClient(withUser).getSignedUrl("a.zip", "tok").error().text(),
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        EXPECT_EQ(text.find("pw-in-url"), std::string::npos);
        // rfind from position 0 tests for a prefix. The address expected there is the one without
        // any user part, so the user name has to be gone as well as the password.
        EXPECT_EQ(text.rfind("无法连接 " + base + " ", 0), 0u);
    }
    // The signed-link failure is also logged, so the log needs the same check as the returned
    // texts.
    for (const std::string& line : log.lines())
        EXPECT_EQ(line.find("pw-in-url"), std::string::npos);
}

}  // namespace
}  // namespace veltro
