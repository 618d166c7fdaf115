/*
 * Checks calls in both directions between native code and a page's script. The host calls script
 * functions by name and reads back their results, and the page reaches operations registered with
 * define through its view object. Many tests load kPage, whose small functions each wrap one such
 * call and return text or a promise, so a whole round trip ends in one comparison. Operations are
 * defined before the page that uses them is loaded. The later tests cover what a page may fetch or
 * evaluate, and how scripts and style sheets supplied by the window join the document.
 */
#include "engine_fixture.h"

#include "log_capture.h"
#include "util/logger.h"

#include <map>
#include <mutex>
#include <thread>

namespace veltro::test {
namespace {

using ui::Value;

// kinds singles out null because typeof null is 'object' in script. The functions that expect
// trouble turn both outcomes into text, so a rejection or an exception reaches the test as an
// ordinary value instead of failing the call.
const char* const kPage = R"(<html><head><script>
function later(x) { return new Promise((resolve) => setTimeout(() => resolve(x + '!'), 20)); }
function refuse() { return Promise.reject(new Error('refused')); }
function kinds(...args) { return args.map((a) => a === null ? 'null' : typeof a + ':' + String(a)).join(' '); }
function callAdd() { return view.add(2, 40); }
function callEcho() { return view.echo(undefined, null, true, 1.5, 'x', {a: 1}); }
function callUnknown() { return view.nothingHere().then(() => 'resolved', (e) => 'rejected: ' + e.message); }
function callFailing() { return view.fails().then(() => 'resolved', (e) => 'rejected: ' + e.message); }
function urlStatus(url) {
  return new Promise((resolve) => {
    const x = new XMLHttpRequest();
    x.open('GET', url);
    x.onload = () => resolve('loaded ' + x.status + ' ' + x.responseText);
    x.onerror = () => resolve('failed');
    x.send();
  });
}
function tryEval() { try { return String(eval('1 + 1')); } catch (e) { return 'blocked'; } }
function tryFunction() { try { return String(new Function('return 2')()); } catch (e) { return 'blocked'; } }
</script></head><body></body></html>)";

class ScriptCallsTest : public EngineTest {};

TEST_F(ScriptCallsTest, NativeCallsScriptFunctionsWithValues) {
    load(kPage);
    // The last argument holds non-ASCII text, a newline, quotes and a closing script tag, so a
    // slip in escaping on the way into the page would change the answer or break the call. An
    // empty Value must arrive as undefined, distinct from null.
    EXPECT_EQ(call("kinds", {Value(), Value::null(), true, 7, 2.5, "中文\n\"q\"</script>"}),
              Value("undefined:undefined null boolean:true number:7 number:2.5 "
                    "string:中文\n\"q\"</script>"));
    // A dotted name is resolved through its object, so built-ins can be called like the page's own
    // functions.
    EXPECT_EQ(call("Math.max", {3, 9, 4}), Value(9));
    EXPECT_EQ(call("parseFloat", {"0.25"}), Value(0.25));
}

TEST_F(ScriptCallsTest, PromiseResultsAreWaitedFor) {
    load(kPage);
    // The promise settles about 20 ms after the function returns, so "hi!" can only come from a
    // call that waited for it.
    EXPECT_EQ(call("later", {"hi"}), Value("hi!"));
    // The window is called directly because the error itself is under test: a rejection carries
    // the Error's message alone, with no "Error: " in front.
    auto refused = window->call("refuse", {});
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().text(), "refused");
}

TEST_F(ScriptCallsTest, MissingOrUnsafeNamesFail) {
    load(kPage);
    struct Case {
        const char* name;
        const char* function;
        const char* error;
    };
    // The first two names are well formed and fail when they are looked up or called. The last two
    // are refused for their form, and the message repeats the name, so the empty one leaves
    // nothing after the colon.
    const Case cases[] = {
        {"undeclared", "NoSuch.fn", "NoSuch is not defined"},
        {"not a function", "document.title", "document.title is not a function"},
        {"code instead of a name", "alert(1);later", "not a script function name: alert(1);later"},
        {"empty", "", "not a script function name: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = window->call(c.function, {});
        ASSERT_FALSE(r.has_value());
        EXPECT_EQ(r.error().text(), c.error);
    }
}

TEST_F(ScriptCallsTest, PageCallsDefinedOperationsOnTheUiThread) {
    // The operations capture these locals by reference and fill them on another thread than the
    // test body, hence the mutex on both sides.
    std::mutex mutex;
    std::vector<std::vector<Value>> received;
    bool onUiThread = false;
    window->define("add", [&](const std::vector<Value>& args) {
        std::lock_guard lock(mutex);
        onUiThread = uiThread.isCurrent();
        received.push_back(args);
        return Value(args.at(0).asInteger() + args.at(1).asInteger());
    });
    window->define("echo", [&](const std::vector<Value>& args) {
        std::lock_guard lock(mutex);
        received.push_back(args);
        return Value("echoed");
    });
    // The return type has to be written out: a body that only throws would be deduced as void,
    // which does not fit an operation that returns a Value.
    window->define(
        "fails", [](const std::vector<Value>&) -> Value { throw std::runtime_error("it broke"); });
    load(kPage);

    EXPECT_EQ(call("callAdd"), Value(42));
    EXPECT_EQ(call("callEcho"), Value("echoed"));
    EXPECT_EQ(call("callUnknown"), Value("rejected: view.nothingHere is not a defined operation"));
    EXPECT_EQ(call("callFailing"), Value("rejected: it broke"));

    std::lock_guard lock(mutex);
    EXPECT_TRUE(onUiThread);
    // Only add and echo record their arguments, so four calls leave two entries, in call order
    // because each call finishes before the next begins.
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[0], (std::vector<Value>{2, 40}));
    // undefined and null stay distinct, while an object arrives as its JSON text.
    EXPECT_EQ(received[1],
              (std::vector<Value>{Value(), Value::null(), true, 1.5, "x", "{\"a\":1}"}));
}

TEST_F(ScriptCallsTest, CallsMadeBeforeTheChannelIsReadyWait) {
    window->define("add", [](const std::vector<Value>& args) {
        return Value(args.at(0).asInteger() + args.at(1).asInteger());
    });
    // The head script calls add while the page is still loading and keeps the promise. earlyResult
    // hands back that same promise, so an early call that got lost could not yield 3.
    load(R"(<html><head><script>const early = view.add(1, 2);</script></head>
<body><script>function earlyResult() { return early; }</script></body></html>)");
    EXPECT_EQ(call("earlyResult"), Value(3));
}

TEST_F(ScriptCallsTest, MissingResourceIsLogged) {
    LogCapture log;
    files["data/here.txt"] = "present";
    load(kPage);
    EXPECT_EQ(call("urlStatus", {"this://app/data/here.txt"}), Value("loaded 200 present"));
    EXPECT_EQ(call("urlStatus", {"this://app/data/missing.txt"}), Value("failed"));
    // The comparison is with the whole list, so the resource that loads must add no error and the
    // missing one exactly one.
    const std::vector<std::string> lines = log.messages(log::Level::Error);
    EXPECT_EQ(lines,
              (std::vector<std::string>{"error: failed to load this://app/data/missing.txt"}));
}

TEST_F(ScriptCallsTest, PolicyForbidsEvalAndFiles) {
    TempDir dir;
    // The file really exists, so the "failed" below comes from a refusal and not from a wrong
    // path.
    writeFile(dir / "secret.txt", "secret");
    load(kPage);
    // Both functions would return "2" if text could be turned into code; the page catches the
    // exception and answers "blocked".
    EXPECT_EQ(call("tryEval"), Value("blocked"));
    EXPECT_EQ(call("tryFunction"), Value("blocked"));
    EXPECT_EQ(call("urlStatus", {"file://" + (dir / "secret.txt").string()}), Value("failed"));
}

TEST_F(ScriptCallsTest, ArchiveScriptsAddedAfterLoadRunBeforeTheCallReturns) {
    files["tiscript/added.tis"] = "document.body.dataset.added = 'ran ' + typeof view;";
    files["tiscript/throws.tis"] = "throw new Error('inside');";
    auto body = load(kPage).select("body");
    ASSERT_TRUE(body);
    // Markup set later never runs its scripts; an added archive script does.
    ASSERT_TRUE(body->setHtml("<script src=\"this://app/tiscript/added.tis\"></script>",
                              ui::HtmlMode::Append));
    // This has to be checked before addScript: both use the same script, so if the markup had run
    // it, the next check would prove nothing.
    EXPECT_FALSE(body->attribute("data-added"));

    ASSERT_TRUE(window->addScript("tiscript/added.tis"));
    EXPECT_EQ(body->attribute("data-added").value_or(""), "ran object");

    auto missing = window->addScript("tiscript/none.tis");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().text(), "failed to load this://app/tiscript/none.tis");
    // A script that loads is added even when it throws; the page reports its error.
    EXPECT_TRUE(window->addScript("tiscript/throws.tis"));
}

TEST_F(ScriptCallsTest, WindowStyleSheetsComeAfterTheDocumentsOwnRules) {
    auto own = engine().createWindow(
        {.dispatch = uiThread.dispatcher(), .styleSheets = {"css/own.css", "css/none.css"}});
    ASSERT_TRUE(own.has_value()) << own.error().text();
    std::shared_ptr<ui::Window> w = *own;
    const std::map<std::string, std::string> served = {
        {"css/own.css", "p { color: rgb(4, 5, 6); }"},
        {"tiscript/probe.tis",
         "document.body.dataset.color = getComputedStyle(document.querySelector('p')).color;"},
    };
    // The handler holds its own copy of the map. Names outside it, such as css/none.css, give
    // nullopt, which makes them missing resources.
    w->serve([served](std::string_view name) -> std::optional<std::string> {
        const auto found = served.find(std::string(name));
        if (found == served.end()) return std::nullopt;
        return found->second;
    });
    // A missing sheet is left out; the one that loads wins over the document's rule.
    ASSERT_TRUE(
        w->loadHtml("<html><head><style>p { color: rgb(1, 2, 3); }</style></head>"
                    "<body><p>text</p></body></html>"));
    // The computed colour is known only to script, so the probe copies it to an attribute that
    // native code can read.
    ASSERT_TRUE(w->addScript("tiscript/probe.tis"));
    auto root = w->root();
    ASSERT_TRUE(root);
    auto body = root->select("body");
    ASSERT_TRUE(body);
    // Both rules use the selector p and so weigh the same; the later one wins, which proves the
    // order of the sheets.
    EXPECT_EQ(body->attribute("data-color").value_or(""), "rgb(4, 5, 6)");
}

}  // namespace
}  // namespace veltro::test
