/*
 * Runs SourceFetcher against two loopback HTTP servers and checks both what it returns and what it
 * put on the wire. The fixture gives the API server one route per behaviour, and its /asset route
 * redirects to a second server that plays the storage host. Each handler first records the request
 * in a Seen, so a test can count requests and read their headers afterwards. Rate limits are
 * judged on a hand-moved clock behind a HostGate, so a host closes and reopens without waiting.
 */
#include "catalogue/sources/source_fetcher.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

#include "log_capture.h"
#include "loopback_server.h"
#include "release_gate.h"
#include "temp_dir.h"

namespace veltro::catalogue::sources {
namespace {

using namespace std::chrono_literals;
using test::LoopbackServer;

// A clock the test moves by hand.
struct ManualClock {
    // This start is 2023-11-14 22:13:20 UTC. The rate limit test spells out times derived from it,
    // so changing it breaks the expected texts.
    std::chrono::system_clock::time_point now =
        std::chrono::system_clock::from_time_t(1'700'000'000);
    // The returned function holds a pointer to this object, not a copy of the time, so a later
    // change of `now` is seen at the next call. The clock must therefore outlive whoever holds the
    // function, and must not be moved elsewhere.
    WallClock function() {
        return [this] { return now; };
    }
};

// The headers of each request a server saw.
class Seen {
  public:
    // Called from the server's handlers while the test body may be reading, hence the lock here
    // and in the readers. Both vectors grow under the same lock, so one index means the same
    // request in each.
    void add(const httplib::Request& request) {
        std::lock_guard lock(m_mutex);
        m_requests.push_back(request.headers);
        m_paths.push_back(request.path);
    }
    std::size_t count() const {
        std::lock_guard lock(m_mutex);
        return m_requests.size();
    }
    std::string header(std::size_t index, const char* name) const {
        std::lock_guard lock(m_mutex);
        const auto found = m_requests.at(index).find(name);
        return found == m_requests.at(index).end() ? "<none>" : found->second;
    }
    std::vector<std::string> paths() const {
        std::lock_guard lock(m_mutex);
        return m_paths;
    }

  private:
    mutable std::mutex m_mutex;
    std::vector<httplib::Headers> m_requests;
    std::vector<std::string> m_paths;
};

// GoogleTest builds a new fixture for each test, so records, clock and gate start fresh every
// time. Within one test they are shared by every fetcher the test makes.
class SourceFetcherTest : public ::testing::Test {
  protected:
    void SetUp() override {
        auto& api = m_api.server();
        api.Get("/list", [this](const httplib::Request& request, httplib::Response& response) {
            m_apiSeen.add(request);
            // Set before the condition is looked at, so the 200 and the 304 both carry the tag.
            response.set_header("ETag", "\"v1\"");
            if (request.get_header_value("If-None-Match") == "\"v1\"") {
                response.status = 304;
                return;
            }
            response.set_content("[1,2]", "application/json");
        });
        api.Get("/limited", [this](const httplib::Request& request, httplib::Response& response) {
            m_apiSeen.add(request);
            response.status = 403;
            response.set_header("X-RateLimit-Remaining", "0");
            // Reset is an absolute time in Unix seconds: 1700000600 is 600 seconds after the
            // manual clock's start.
            response.set_header("X-RateLimit-Reset", "1700000600");
            response.set_content("{}", "application/json");
        });
        api.Get("/busy", [this](const httplib::Request& request, httplib::Response& response) {
            m_apiSeen.add(request);
            response.status = 429;
            // Retry-After counts seconds from now, unlike the absolute reset of /limited, so the
            // expected end depends on the manual clock: start + 120 s.
            response.set_header("Retry-After", "120");
        });
        api.Get("/forbidden", [this](const httplib::Request& request, httplib::Response& response) {
            m_apiSeen.add(request);
            response.status = 403;
            // The same status as /limited, but with requests left, so only the header tells the
            // two apart.
            response.set_header("X-RateLimit-Remaining", "4999");
        });
        api.Get("/old", [this](const httplib::Request& request, httplib::Response& response) {
            m_apiSeen.add(request);
            response.status = 301;
            // A relative Location, so the fetcher has to resolve it against the address it asked.
            response.set_header("Location", "/list");
        });
        api.Get("/moved-for-now",
                [this](const httplib::Request& request, httplib::Response& response) {
                    m_apiSeen.add(request);
                    response.status = 302;
                    response.set_header("Location", "/list");
                });
        api.Get("/asset", [this](const httplib::Request& request, httplib::Response& response) {
            m_apiSeen.add(request);
            response.status = 302;
            // The storage address is built when the request arrives, by which time SetUp has
            // started both servers.
            response.set_header("Location", m_storage.url("/blob"));
        });
        api.Get("/missing", [this](const httplib::Request& request, httplib::Response& response) {
            m_apiSeen.add(request);
            response.status = 404;
            response.set_content("not here", "text/plain");
        });
        api.Get("/silent", [this](const httplib::Request& request, httplib::Response&) {
            m_apiSeen.add(request);
            // Holds the handler without an answer until TearDown opens the gate, so the client is
            // the side that gives up.
            m_gate.wait();
        });
        m_storage.server().Get(
            "/blob", [this](const httplib::Request& request, httplib::Response& response) {
                m_storageSeen.add(request);
                response.set_content(std::string(kBlob), "application/octet-stream");
            });
        m_api.start();
        m_storage.start();
    }
    // Runs before the members are destroyed. Without it a handler of /silent would still be
    // waiting on the gate when the servers are torn down.
    void TearDown() override { m_gate.open(); }

    // Must be called after SetUp, as the token's host is taken from the running API server's
    // address. Every fetcher made here uses m_gate2, so a limit met by one also closes the host
    // for the next in the same test. The stall time is one second to keep the silent route's test
    // short.
    SourceFetcher fetcher(std::optional<std::string> token = "secret-token") {
        FetchSettings settings;
        settings.userAgent = defaultUserAgent();
        settings.token = std::move(token);
        settings.tokenHost = hostOf(m_api.url());
        settings.stallTime = 1s;
        return SourceFetcher(settings, m_gate2);
    }

    static constexpr std::string_view kBlob = "PK\x03\x04 archive bytes";
    // Members are destroyed in reverse order, so the servers below go before the gate, clock and
    // records that their handlers use. Keep the servers declared after them.
    test::ReleaseGate m_gate;
    ManualClock m_clock;
    // Reads m_clock through the captured pointer, so it has to stand after m_clock.
    HostGate m_gate2{m_clock.function()};
    Seen m_apiSeen;
    Seen m_storageSeen;
    LoopbackServer m_storage;
    LoopbackServer m_api;
    test::TempDir m_tmp;
};

TEST_F(SourceFetcherTest, SendsItsHeadersAndReadsTheEntityTag) {
    auto fetch = fetcher();
    const auto first = fetch.get({m_api.url("/list"), kGitHubJson, std::nullopt});
    ASSERT_TRUE(first) << first.error().text();
    EXPECT_EQ(first->status, 200);
    EXPECT_EQ(first->body, "[1,2]");
    EXPECT_EQ(first->etag, "\"v1\"");
    EXPECT_EQ(first->movedTo, std::nullopt);
    // Sends back the tag just received. The server matches it and answers 304, which counts as a
    // successful fetch with an empty body, not as an error.
    const auto again = fetch.get({m_api.url("/list"), kGitHubJson, first->etag});
    ASSERT_TRUE(again) << again.error().text();
    EXPECT_EQ(again->status, 304);
    EXPECT_EQ(again->body, "");

    // Asserted, not expected, because the header checks below would throw on a missing index 1.
    ASSERT_EQ(m_apiSeen.count(), 2u);
    EXPECT_EQ(m_apiSeen.header(0, "User-Agent"), defaultUserAgent());
    EXPECT_TRUE(defaultUserAgent().starts_with("veltro-catalogue/")) << defaultUserAgent();
    EXPECT_EQ(m_apiSeen.header(0, "Accept"), "application/vnd.github+json");
    EXPECT_EQ(m_apiSeen.header(0, "Authorization"), "Bearer secret-token");
    EXPECT_EQ(m_apiSeen.header(0, "If-None-Match"), "<none>");
    EXPECT_EQ(m_apiSeen.header(1, "If-None-Match"), "\"v1\"");
}

TEST_F(SourceFetcherTest, SendsNoTokenWithoutOneOrToAnotherHost) {
    auto noToken = fetcher(std::nullopt);
    ASSERT_TRUE(noToken.get({m_api.url("/list"), kPlainJson, std::nullopt}));
    EXPECT_EQ(m_apiSeen.header(0, "Authorization"), "<none>");
    EXPECT_EQ(m_apiSeen.header(0, "Accept"), "application/json");

    // The asset's address answers with a redirect to its storage: the bytes arrive, the
    // storage never sees the token.
    auto withToken = fetcher();
    // 1024 is the byte limit. The blob has 18 bytes, so size plays no part in this test.
    const std::string file = (m_tmp / "asset.zip").string();
    const auto downloaded = withToken.download(m_api.url("/asset"), file, 1024);
    ASSERT_TRUE(downloaded) << downloaded.error().text();
    EXPECT_EQ(test::readFile(file), kBlob);
    // One request from the fetcher without a token and one for /asset, which is why the checks
    // below read index 1.
    ASSERT_EQ(m_apiSeen.count(), 2u);
    EXPECT_EQ(m_apiSeen.header(1, "Authorization"), "Bearer secret-token");
    EXPECT_EQ(m_apiSeen.header(1, "Accept"), "application/octet-stream");
    ASSERT_EQ(m_storageSeen.count(), 1u);
    // The storage server listens on another port, so it is another host to the token rule although
    // both run on loopback. The Accept header, in contrast, does follow the redirect.
    EXPECT_EQ(m_storageSeen.header(0, "Authorization"), "<none>");
    EXPECT_EQ(m_storageSeen.header(0, "Accept"), "application/octet-stream");
}

TEST_F(SourceFetcherTest, RateLimitClosesTheHostUntilItsResetOnTheClock) {
    struct Case {
        const char* name;
        const char* path;
        std::chrono::system_clock::time_point until;
        const char* error;
    };
    // Saved because each case moves the clock forward and the next must begin at the same moment.
    const auto start = m_clock.now;
    const Case cases[] = {
        {"remaining 0 with reset", "/limited", std::chrono::system_clock::from_time_t(1700000600),
         "is rate limited until 2023-11-14 22:23:20 UTC"},
        {"429 with Retry-After", "/busy", start + 120s,
         "is rate limited until 2023-11-14 22:15:20 UTC"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_clock.now = start;
        // A gate of its own per case. With a shared one, the first case's closing would still hold
        // for this host once the clock is set back, and the second case would never reach its
        // route.
        HostGate gate(m_clock.function());
        FetchSettings settings;
        settings.userAgent = "t";
        SourceFetcher fetch(settings, gate);
        // The server's record runs on across the cases, so counts are taken relative to this one.
        const std::size_t before = m_apiSeen.count();
        const std::string host = hostOf(m_api.url());

        test::LogCapture log;
        const auto limited = fetch.get({m_api.url(c.path), kGitHubJson, std::nullopt});
        ASSERT_FALSE(limited);
        EXPECT_EQ(limited.error().text(), "GET " + m_api.url(c.path) + ": " + host + " " + c.error);
        EXPECT_EQ(gate.closedUntil(host), c.until);
        // Closed: neither another address of the host nor a download asks it.
        const auto list = fetch.get({m_api.url("/list"), kGitHubJson, std::nullopt});
        ASSERT_FALSE(list);
        // Refused with the same end time as the first answer, but under the address now asked for.
        EXPECT_EQ(list.error().text(), "GET " + m_api.url("/list") + ": " + host + " " + c.error);
        EXPECT_FALSE(fetch.download(m_api.url("/asset"), (m_tmp / "a").string(), 1024));
        // Only the request that met the limit reached the server; the refused get and download
        // sent nothing.
        EXPECT_EQ(m_apiSeen.count(), before + 1);
        // Said once, when the limit begins, not at each refused request.
        EXPECT_EQ(log.lines(), std::vector<std::string>{"info " + host + " " + c.error +
                                                        ": not asking it again before then"});
        // At the reset it opens again.
        m_clock.now = c.until;
        // The clock stands exactly at the end time, so the closing excludes its last moment:
        // closed before `until`, open at it.
        const auto reopened = fetch.get({m_api.url("/list"), kGitHubJson, std::nullopt});
        ASSERT_TRUE(reopened) << reopened.error().text();
        EXPECT_EQ(reopened->status, 200);
        EXPECT_EQ(m_apiSeen.count(), before + 2);
    }
}

TEST_F(SourceFetcherTest, AForbiddenAnswerWithRequestsLeftIsJustAnAnswer) {
    auto fetch = fetcher();
    const auto answer = fetch.get({m_api.url("/forbidden"), kGitHubJson, std::nullopt});
    ASSERT_TRUE(answer) << answer.error().text();
    EXPECT_EQ(answer->status, 403);
    // The 403 alone must not close the host, otherwise one private or blocked address would stop
    // all others on it.
    EXPECT_EQ(m_gate2.closedUntil(hostOf(m_api.url())), std::nullopt);
}

TEST_F(SourceFetcherTest, FollowsRedirectsAndReportsOnlyAPermanentOne) {
    struct Case {
        const char* name;
        const char* path;
        std::optional<std::string> movedTo;
    };
    // Both routes lead to the same /list body and status 200, so movedTo is the only difference.
    // For the 301 it is the full address, although the server sent just "/list".
    const Case cases[] = {
        {"301 (a renamed repository)", "/old", m_api.url("/list")},
        {"302", "/moved-for-now", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto fetch = fetcher();
        const auto answer = fetch.get({m_api.url(c.path), kGitHubJson, std::nullopt});
        ASSERT_TRUE(answer) << answer.error().text();
        EXPECT_EQ(answer->status, 200);
        EXPECT_EQ(answer->body, "[1,2]");
        EXPECT_EQ(answer->movedTo, c.movedTo);
    }
}

TEST_F(SourceFetcherTest, DownloadFailsOnAnotherStatusOrTooManyBytes) {
    auto fetch = fetcher();
    const std::string file = (m_tmp / "x.zip").string();
    const auto missing = fetch.download(m_api.url("/missing"), file, 1024);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().text(), "GET " + m_api.url("/missing") + ": status 404");
    // The 404 came with the body "not here", which must not end up in the file where an archive is
    // expected.
    EXPECT_EQ(test::readFile(file), "");

    // The 18-byte blob against a limit of 4. The error names the address asked for, not the
    // storage address where the bytes came from.
    const auto large = fetch.download(m_api.url("/asset"), file, 4);
    ASSERT_FALSE(large);
    EXPECT_EQ(large.error().text(),
              "GET " + m_api.url("/asset") + ": the answer is larger than 4 bytes");

    const auto text = fetch.downloadText(m_api.url("/asset"), 1024);
    ASSERT_TRUE(text) << text.error().text();
    EXPECT_EQ(*text, kBlob);
}

TEST_F(SourceFetcherTest, AnAnswerThatNeverComesEndsAtTheStallTime) {
    auto fetch = fetcher();
    const auto answer = fetch.get({m_api.url("/silent"), kGitHubJson, std::nullopt});
    // Unlike a 403 or 404, which get returns as an answer, having no answer at all is an error.
    // The 1 in the expected text is the fixture's stall time in seconds.
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error().text(),
              "GET " + m_api.url("/silent") + ": " + Error::serverSilent(1).text());
}

// The result serves as a key for the gate and the token, so spellings of one host must agree:
// letter case is lowered and user info dropped. The port stays, as another port is another server.
// The second case shows that a query ends the host even without a slash.
TEST(HostOf, KeepsSchemeHostAndPort) {
    EXPECT_EQ(hostOf("https://API.github.com/repos/a/b"), "https://api.github.com");
    EXPECT_EQ(hostOf("http://127.0.0.1:8080?x"), "http://127.0.0.1:8080");
    EXPECT_EQ(hostOf("https://user@host.example/x"), "https://host.example");
}

}  // namespace
}  // namespace veltro::catalogue::sources
