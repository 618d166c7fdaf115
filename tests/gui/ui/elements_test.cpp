/*
 * Checks element handles against pages loaded in a real engine: finding elements, reading and
 * writing them, and the moment a handle stops working. load() gives the root handle, select() and
 * child() give further ones, and call() runs the page's own script functions, so a change made
 * through a handle is confirmed from the page's side. Failures come back as error values whose
 * texts are compared word for word. The last tests cover served resources and large documents.
 */
#include "engine_fixture.h"
#include "engine_thread.h"

namespace veltro::test {
namespace {

using ui::HtmlMode;
using ui::Value;

// The repeated id "dup" and the two "twice" paragraphs are deliberate: they separate a lookup by
// id, which refuses several matches, from other selectors, which take the first.
const char* const kPage = R"(<!DOCTYPE html>
<html><head><title>t</title>
<script>
function styleOf(id, property) { return document.getElementById(id).style.getPropertyValue(property); }
function htmlOf(id) { return document.getElementById(id).innerHTML; }
</script></head>
<body>
<ul id="list"><li class="item" data-n="1">one</li><li class="item" data-n="2">two</li></ul>
<input id="name" value="start">
<div id="box">old</div>
<span id="dup">a</span><span id="dup">b</span>
<p class="twice" data-n="first"></p><p class="twice" data-n="second"></p>
</body></html>)";

class ElementsTest : public EngineTest {};

TEST_F(ElementsTest, SelectChildAndAttributeRoundTrip) {
    ui::Element root = load(kPage);
    auto list = root.select("#list");
    ASSERT_TRUE(list.has_value()) << list.error().text();
    // Children are counted from 0, so child(1) is the item "two" and child(2) below is already
    // past the end.
    auto second = list->child(1);
    ASSERT_TRUE(second.has_value()) << second.error().text();
    EXPECT_EQ(second->attribute("data-n").value_or("?"), "2");
    EXPECT_EQ(second->attribute("class").value_or("?"), "item");
    EXPECT_EQ(second->value().value_or(Value()), Value("two"));

    // An absent attribute is an error and not an empty string, so callers can tell it from an
    // attribute that is set but empty.
    auto missing = second->attribute("data-missing");
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().text(), "no attribute data-missing");
    auto noChild = list->child(2);
    ASSERT_FALSE(noChild.has_value());
    EXPECT_EQ(noChild.error().text(), "no child at index 2");
}

TEST_F(ElementsTest, SelectByIdNeedsExactlyOneMatch) {
    ui::Element root = load(kPage);
    struct Case {
        const char* name;
        const char* selector;
        const char* error;  // nullptr: found
    };
    // The same situation, two matches, appears for both kinds of selector: "#dup" fails and names
    // the count, while "p.twice" succeeds.
    const Case cases[] = {
        {"one match", "#box", nullptr},
        {"no match", "#absent", "no element matches #absent"},
        {"two matches", "#dup", "2 elements match #dup"},
        {"other selector takes the first of two", "p.twice", nullptr},
        {"other selector without match", "p.none", "no element matches p.none"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto e = root.select(c.selector);
        if (c.error) {
            ASSERT_FALSE(e.has_value());
            EXPECT_EQ(e.error().text(), c.error);
        } else {
            EXPECT_TRUE(e.has_value()) << e.error().text();
        }
    }
    // The table only shows that something was found; this shows it was the first in document
    // order.
    EXPECT_EQ(root.select("p.twice")->attribute("data-n").value_or("?"), "first");
}

TEST_F(ElementsTest, ValuesOfFieldsAndOtherElements) {
    ui::Element root = load(kPage);
    auto name = root.select("#name");
    ASSERT_TRUE(name.has_value());
    // For an input the value is the field's content, whereas for the div below it is the element's
    // text.
    EXPECT_EQ(name->value().value_or(Value()), Value("start"));
    ASSERT_TRUE(name->setValue(Value("新的 value")).has_value());
    EXPECT_EQ(name->value().value_or(Value()), Value("新的 value"));

    auto box = root.select("#box");
    ASSERT_TRUE(box.has_value());
    // A number is stored as the element's text, so 42 comes back as the string "42".
    ASSERT_TRUE(box->setValue(Value(42)).has_value());
    EXPECT_EQ(box->value().value_or(Value()), Value("42"));
    // Text, not markup: a tag in a value stays text.
    ASSERT_TRUE(box->setValue(Value("<b>x</b>")).has_value());
    // htmlOf reads innerHTML, where text is escaped, so the entities prove that no b element was
    // created.
    EXPECT_EQ(call("htmlOf", {"box"}), Value("&lt;b&gt;x&lt;/b&gt;"));
}

TEST_F(ElementsTest, SetHtmlReplacesAppendsAndClears) {
    ui::Element root = load(kPage);
    auto list = root.select("#list");
    ASSERT_TRUE(list.has_value());
    // Without a mode the new markup replaces the content, so the two items of the original page
    // disappear.
    ASSERT_TRUE(list->setHtml("<li>a</li>").has_value());
    ASSERT_TRUE(list->setHtml("<li>b</li><li>\"c\" & 中</li>", HtmlMode::Append).has_value());
    // Serializing innerHTML turns & into &amp; but leaves quotes in text alone.
    EXPECT_EQ(call("htmlOf", {"list"}), Value("<li>a</li><li>b</li><li>\"c\" &amp; 中</li>"));
    // The list handle stays valid while its content changes, and child(2) is the second of the two
    // appended items.
    EXPECT_EQ(list->child(2)->value().value_or(Value()), Value("\"c\" & 中"));
    ASSERT_TRUE(list->setHtml("").has_value());
    EXPECT_EQ(call("htmlOf", {"list"}), Value(""));
}

TEST_F(ElementsTest, StyleAttribute) {
    ui::Element root = load(kPage);
    auto box = root.select("#box");
    ASSERT_TRUE(box.has_value());
    // styleOf reads the element's inline style, not the computed one, so it shows exactly what
    // setStyle wrote.
    ASSERT_TRUE(box->setStyle("visibility", "hidden").has_value());
    EXPECT_EQ(call("styleOf", {"box", "visibility"}), Value("hidden"));
    ASSERT_TRUE(box->setStyle("visibility", "visible").has_value());
    EXPECT_EQ(call("styleOf", {"box", "visibility"}), Value("visible"));
}

TEST_F(ElementsTest, PageLetsGoOfAnElementWithItsLastHandle) {
    ui::Element root = load(kPage);
    // Asks the page how many elements it holds for handles. The answer is JSON text, with the
    // count in the inner "v".
    auto handles = [this] { return call("__veltro.run", {"handleCount"}).text(); };
    // The one element held at this point is the root that load() returned.
    EXPECT_EQ(handles(), R"({"ok":true,"v":{"t":"i","v":1}})");
    {
        auto list = root.select("#list");
        ASSERT_TRUE(list.has_value());
        ui::Element copy = *list;
        auto item = copy.child(0);
        ASSERT_TRUE(item.has_value());
        // Root, list and first item make 3; `list` and `copy` are two handles to one element and
        // count once.
        EXPECT_EQ(handles(), R"({"ok":true,"v":{"t":"i","v":3}})");
        // Assigning an error destroys the handle inside `list`, leaving `copy` as the last one for
        // that element.
        list = std::unexpected(Error("dropped"));
        EXPECT_EQ(handles(), R"({"ok":true,"v":{"t":"i","v":3}})");  // the copy still holds it
    }
    // Leaving the block dropped the last handles of the list and the item, so only the root
    // remains: 3 - 2 = 1.
    EXPECT_EQ(handles(), R"({"ok":true,"v":{"t":"i","v":1}})");
}

TEST_F(ElementsTest, HandlesFromAReplacedPageFail) {
    ui::Element root = load(kPage);
    auto box = root.select("#box");
    ASSERT_TRUE(box.has_value());
    // The new page has a #box as well, so a handle that merely looked its element up again by id
    // would wrongly succeed here.
    load("<div id='box'>new page</div>");
    auto stale = box->value();
    ASSERT_FALSE(stale.has_value());
    EXPECT_EQ(stale.error().text(), "the element is gone");
}

TEST_F(ElementsTest, PageCallsOnTheEnginesOwnThreadFailInsteadOfWaiting) {
    ui::Element root = load(kPage);
    // The lambda runs on the thread that has to deliver the page's answer. Blocking there would
    // never end, so select() must return an error at once.
    const std::string error = onQtThread([&] {
        auto box = root.select("#box");
        return box ? std::string("answered") : box.error().text();
    });
    EXPECT_EQ(error, "a page call cannot wait on the engine's own thread");
}

TEST_F(ElementsTest, HandlesOutliveTheirWindowAndFail) {
    ui::Element root = load(kPage);
    // The handle does not keep the window alive. TearDown resets the pointer again, which does
    // nothing when it is empty.
    window.reset();
    auto box = root.select("#box");
    ASSERT_FALSE(box.has_value());
    EXPECT_EQ(box.error().text(), "the element's window is gone");
}

TEST_F(ElementsTest, DocumentIsServedFromTheAppOriginWithItsResources) {
    // Resources must be in the map before load(), because the page requests them while it loads.
    files["tiscript/util.tis"] = "var Util = { twice: function (x) { return x * 2; } };";
    files["css/main.css"] = "#box { color: rgb(1, 2, 3); }";
    load(R"(<html><head><script src="this://app/tiscript/util.tis"></script>
<link rel="stylesheet" href="css/main.css"></head><body><div id="box"></div>
<script>function colour() { return getComputedStyle(document.getElementById('box')).color; }</script>
</body></html>)");
    EXPECT_EQ(call("Util.twice", {21}), Value(42));
    EXPECT_EQ(call("colour"), Value("rgb(1, 2, 3)"));
    load("<script>function origin() { return location.origin + ' ' + document.baseURI; }</script>");
    EXPECT_EQ(call("origin"), Value("this://app this://app/"));
}

TEST_F(ElementsTest, LargeDocumentsLoad) {
    // Far above the 2 MB that loading HTML as a string allows.
    std::string rows;
    // The rows come to about 2.2 million bytes, against a limit of 2 * 1024 * 1024 = 2097152,
    // which the assertion below confirms.
    for (int i = 0; i < 60000; ++i)
        rows += "<li>row number " + std::to_string(i) + " of the list</li>";
    ASSERT_GT(rows.size(), 2u * 1024 * 1024);
    ui::Element root = load("<ul id='big'>" + rows + "</ul>");
    auto last = root.select("#big");
    ASSERT_TRUE(last.has_value());
    // Reading the very last row shows that the document arrived whole and was not cut off.
    EXPECT_EQ(last->child(59999)->value().value_or(Value()), Value("row number 59999 of the list"));
}

}  // namespace
}  // namespace veltro::test
