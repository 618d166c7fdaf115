/*
 * Uses a loopback web server as the foreign site and checks both directions: a foreign frame sees
 * neither `qt` nor `view`, and the window does not follow a link to that site. Results are read
 * through functions of the program's own page.
 */
#include "engine_fixture.h"
#include "loopback_server.h"

namespace veltro::test {
namespace {

using ui::Value;

// Only the program's own document reaches its operations: frames from elsewhere (an
// advertisement) get no channel, and the window never navigates away from this://app/.
class IsolationTest : public EngineTest {
  protected:
    // The base class creates the window first, and both routes are registered before the server
    // starts.
    void SetUp() override {
        EngineTest::SetUp();
        http.server().Get("/ad", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(
                "<script>parent.postMessage('qt:' + typeof qt + ' view:' + typeof view, "
                "'*')</script>",
                "text/html");
        });
        http.server().Get("/page", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("<p>elsewhere</p>", "text/html");
        });
        http.start();
    }
    LoopbackServer http;
};

TEST_F(IsolationTest, FramesFromElsewhereGetNoChannel) {
    // The listener is installed before the iframe is parsed, so its message cannot be missed;
    // frameSays() hands out the promise.
    load(R"(<html><body><script>
const heard = new Promise((r) => window.addEventListener('message', (e) => r(String(e.data))));
function frameSays() { return heard; }
</script><iframe src=")" +
         http.url("/ad") + R"("></iframe></body></html>)");
    EXPECT_EQ(call("frameSays"), Value("qt:undefined view:undefined"));
}

TEST_F(IsolationTest, TheWindowStaysOnItsOwnDocument) {
    window->define("ping", [](const std::vector<Value>&) { return Value("pong"); });
    load(R"(<html><body><script>
function leave(url) { location.href = url; return view.ping(); }
function where() { return location.href; }
</script></body></html>)");
    // The page sets its location and then calls the operation, so "pong" shows that its channel
    // still works after the attempt.
    EXPECT_EQ(call("leave", {http.url("/page")}), Value("pong"));
    EXPECT_EQ(call("where"), Value("this://app/"));
}

}  // namespace
}  // namespace veltro::test
