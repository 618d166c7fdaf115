/*
 * Drives a real window through its page and through the native interface, and checks that both
 * sides agree on visibility, state, shape and position. Each test loads kPage, shows the window
 * where needed, and lets page functions change it by state, by role buttons or by move. The
 * changes are queued, so page functions follow them with a ping, whose answer shows that the
 * earlier work is done.
 */
#include "engine_fixture.h"
#include "engine_thread.h"

#include <future>

namespace veltro::test {
namespace {

using ui::Value;

// The html attributes and the role attributes are the inputs under test; the functions return
// plain values or JSON text so that one comparison is enough.
const char* const kPage = R"(<html window-frame="transparent" window-resizeable="false"
  window-icon="this://app/images/icon.png"><head><title>标题 caption</title><script>
function hideByState() {
  view.windowState = View.WINDOW_HIDDEN;
  return view.ping();  // answered after the window change, which was queued first
}
function state() { return view.windowState; }
function moveAndRead(x, y) {
  return view.move(x, y).then(() => view.ping()).then(() => JSON.stringify(view.box('position', 'border', 'desktop')));
}
function dimension() { return JSON.stringify(view.box('dimension')); }
function workarea() { const [w, h] = view.screenBox('workarea', 'dimension'); return w > 0 && h > 0; }
function clickMinimize() { document.getElementById('min').click(); return view.ping(); }
function clickClose() { document.getElementById('close').click(); return view.ping(); }
</script></head><body>
<div class="header" role="window-caption"><button id="min" role="window-minimize">_</button>
<button id="close" role="window-close">x</button></div>
</body></html>)";

class WindowTest : public EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        // A 1x1 picture for the page's window icon.
        files["images/icon.png"] = std::string(
            "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x01\x00"
            "\x00\x00\x01\x08\x06\x00\x00\x00\x1f\x15\xc4\x89\x00\x00\x00\x0d\x49\x44\x41\x54\x78"
            "\x9c\x63\xf8\xcf\xc0\xf0\x1f\x00\x05\x00\x01\xff\x89\x99\x3d\x1d\x00\x00\x00\x00\x49"
            "\x45\x4e\x44\xae\x42\x60\x82",
            70);
        // The answer carries no information. Its use is its place in the queue, behind the window
        // changes the page asked for before it.
        window->define("ping", [](const std::vector<Value>&) { return Value("pong"); });
    }
};

TEST_F(WindowTest, ShowHideAndWindowStateFromThePage) {
    load(kPage);
    EXPECT_FALSE(window->visible());
    window->show();
    EXPECT_TRUE(window->visible());
    // The page sees 1 while the window is shown and 4 once it is hidden; the minimize test expects
    // 2.
    EXPECT_EQ(call("state"), Value(1));
    EXPECT_EQ(call("hideByState"), Value("pong"));
    EXPECT_FALSE(window->visible());
    EXPECT_EQ(call("state"), Value(4));
    window->show();
    EXPECT_TRUE(window->visible());
    window->hide();
    EXPECT_FALSE(window->visible());
}

TEST_F(WindowTest, CloseOnlyHides) {
    load(kPage);
    window->show();
    EXPECT_EQ(call("clickClose"), Value("pong"));
    EXPECT_FALSE(window->visible());
    EXPECT_EQ(call("state"), Value(4));  // the page is still there
}

TEST_F(WindowTest, PageAttributesShapeTheWindow) {
    load(kPage);
    window->show();
    // Each flag starts as the opposite of what the test expects, so one that was not filled in
    // cannot pass.
    struct Shape {
        bool found = false;
        bool frameless = false;
        bool translucent = false;
        bool fixedSize = false;
        bool hasIcon = false;
        bool contextMenu = true;
        std::string caption;
    };
    // Qt widgets may only be touched on their own thread, so the lambda copies plain values out
    // and the assertions run here.
    const Shape shape = onQtThread([] {
        Shape s;
        QWebEngineView* view = shownWindow();
        if (!view) return s;
        s.found = true;
        s.frameless = view->windowFlags().testFlag(Qt::FramelessWindowHint);
        s.translucent = view->testAttribute(Qt::WA_TranslucentBackground);
        // Equal minimum and maximum sizes are how a Qt widget is held at a fixed size.
        s.fixedSize = view->minimumSize() == view->maximumSize();
        s.hasIcon = !view->windowIcon().isNull();
        s.contextMenu = view->contextMenuPolicy() != Qt::NoContextMenu;
        s.caption = view->windowTitle().toStdString();
        return s;
    });
    ASSERT_TRUE(shape.found);
    EXPECT_TRUE(shape.frameless);
    EXPECT_TRUE(shape.translucent);
    EXPECT_TRUE(shape.fixedSize);
    EXPECT_TRUE(shape.hasIcon);
    EXPECT_FALSE(shape.contextMenu);  // debug mode is off
    EXPECT_EQ(shape.caption, "标题 caption");
}

TEST_F(WindowTest, MinimizeRole) {
    load(kPage);
    window->show();
    EXPECT_EQ(call("clickMinimize"), Value("pong"));
    EXPECT_EQ(call("state"), Value(2));
    window->show();                                   // brings it back
    EXPECT_EQ(call("clickMinimize"), Value("pong"));  // a round trip, so the state is current
    EXPECT_EQ(call("state"), Value(2));
}

TEST_F(WindowTest, MoveAndBoxes) {
    load(kPage);
    window->show();
    // The test sets no size, so this is the one the window opens with.
    EXPECT_EQ(call("dimension"), Value("[900,600]"));
    // The page waits for the move's own answer and then for a ping before it reads the box.
    EXPECT_EQ(call("moveAndRead", {30, 40}), Value("[30,40]"));
    // The work area depends on the machine's screen, so the page only reports whether both sides
    // are positive.
    EXPECT_EQ(call("workarea"), Value(true));
}

}  // namespace
}  // namespace veltro::test
