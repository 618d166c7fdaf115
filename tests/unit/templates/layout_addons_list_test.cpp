/*
 * Pins the HTML of the installed addon list, byte for byte where the page depends on it. Records
 * come from one helper, whose last argument says which title field has already been turned into
 * markup; that flag decides whether a title is escaped. The string, append and stream forms are
 * compared with one another, so a change to the markup has to reach all of them.
 */
#include "templates/layout_addons_list.h"

#include <sstream>
#include <vector>

#include <gtest/gtest.h>

#include "util/color_title.h"

namespace veltro::templates {
namespace {

TocInfo record(std::string name, std::string title, std::string titleZhCN,
               ConvertedTitle converted = ConvertedTitle::None) {
    TocInfo info;
    // Dir has to be built before the next line moves name away.
    info.Dir = "/game/Interface/AddOns/" + name;
    info.Name = std::move(name);
    info.Title = std::move(title);
    info.Title_zhCN = std::move(titleZhCN);
    info.Converted = converted;
    return info;
}

// Short names for the table rows. The flag names the one title field that holds finished markup;
// the other field is still plain text.
constexpr ConvertedTitle kNone = ConvertedTitle::None;
constexpr ConvertedTitle kTitle = ConvertedTitle::Title;
constexpr ConvertedTitle kZhCN = ConvertedTitle::Title_zhCN;

TEST(AddonList, ItemWithoutUpdate) {
    const std::vector<TocInfo> list = {record("Bagnon", "bagnon", "", kTitle)};
    // Without an update the can-up element stays in place but hidden, and it carries no download
    // attributes.
    EXPECT_EQ(AddonList(list),
              "<li class='list-ul-li' data-name=\"Bagnon\" data-dir=\"Bagnon\">\n"
              "    <span class='list-li-context'>bagnon</span>\n"
              "    <div class=\"can-up\" style=\"visibility:hidden\"></div>\n"
              "    <progress class=\"list-li-progress\" max=\"100\" value=\"1\"></progress>\n"
              "    <div class=\"list-icon-delete\"></div>\n"
              "    <!-- <div class=\"list-icon-forb\"></div> -->\n"
              "</li>\n");
}

TEST(AddonList, ItemWithUpdateCarriesItsDownload) {
    // The same item shows both treatments: the & in the name is escaped inside the attributes,
    // while the converted title keeps its span as markup.
    TocInfo info = record("Atlas&Co", "", "<span style=\"color:#00ff00;\">地图</span>", kZhCN);
    info.NeedUpdate = true;
    // The quotes in the path must become &quot;, or the first of them would end the
    // data-download-url attribute early.
    info.OnLinePath = "addons/Atlas&Co.zip?v=\"2\"";
    info.OnLineVersion = 42;
    const std::vector<TocInfo> list = {info};
    EXPECT_EQ(
        AddonList(list),
        "<li class='list-ul-li' data-name=\"Atlas&amp;Co\" data-dir=\"Atlas&amp;Co\">\n"
        "    <span class='list-li-context'><span style=\"color:#00ff00;\">地图</span></span>\n"
        "    <div class=\"can-up\" style=\"visibility:visible\" "
        "data-download-url=\"addons/Atlas&amp;Co.zip?v=&quot;2&quot;\" "
        "data-download-version=\"42\"></div>\n"
        "    <progress class=\"list-li-progress\" max=\"100\" value=\"1\"></progress>\n"
        "    <div class=\"list-icon-delete\"></div>\n"
        "    <!-- <div class=\"list-icon-forb\"></div> -->\n"
        "</li>\n");
}

// A non-empty Title_zhCN wins, then a non-empty Title, then the folder name. The winner is
// inserted as it is only if the flag names that same field; otherwise it is escaped. With Title
// "x", Title_zhCN "<i>斜</i>" and the flag on Title, the Chinese title wins but was not converted,
// so its tags are escaped.
TEST(AddonList, TitleRule) {
    struct Case {
        const char* name;
        TocInfo info;
        const char* html;
    };
    // The flag decides, never the look of the text: "a&amp;b" stays as it is when Title was
    // converted, and becomes "a&amp;amp;b" when it was not.
    const Case cases[] = {
        {"converted zhCN first", record("Dir", "title", "中文", kZhCN), "中文"},
        {"converted Title when zhCN empty", record("Dir", "quest log", "", kTitle), "quest log"},
        {"converted colour title as markup",
         record("Dir", "<span style=\"color:#00ff00;\">quest</span> log", "", kTitle),
         "<span style=\"color:#00ff00;\">quest</span> log"},
        {"empty colour span", record("Dir", "<span style=\"color:#ffd200;\"></span>x", "", kTitle),
         "<span style=\"color:#ffd200;\"></span>x"},
        {"converted entity stays as it is", record("Dir", "a&amp;b", "", kTitle), "a&amp;b"},
        {"folder name when no title", record("Dir", "", "", kNone), "Dir"},
        {"folder name when Title converted to nothing", record("A&B", "", "", kTitle), "A&amp;B"},
        {"folder name with < and & escaped", record("A<b>&c", "", ""), "A&lt;b&gt;&amp;c"},
        {"folder name with quotes escaped", record("it's \"x\"", "", ""), "it&#39;s &quot;x&quot;"},
        // Title_zhCN converted to nothing leaves Title as read from the file.
        {"unconverted Title with tags escaped", record("Dir", "<b>Bold</b> & Co", "", kZhCN),
         "&lt;b&gt;Bold&lt;/b&gt; &amp; Co"},
        {"unconverted Title with capitals escaped", record("Dir", "Tom's Map", "", kZhCN),
         "Tom&#39;s Map"},
        {"unconverted Title that looks converted escaped", record("Dir", "a&amp;b", "", kZhCN),
         "a&amp;amp;b"},
        {"unconverted Title with a colour span escaped",
         record("Dir", "<span style=\"color:#00ff00;\">a</span>", "", kZhCN),
         "&lt;span style=&quot;color:#00ff00;&quot;&gt;a&lt;/span&gt;"},
        {"unconverted Title of a record never read escaped", record("Dir", "x&lt;y", "", kNone),
         "x&amp;lt;y"},
        {"zhCN when Title was converted escaped", record("Dir", "x", "<i>斜</i>", kTitle),
         "&lt;i&gt;斜&lt;/i&gt;"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(addonTitleHtml(c.info), c.html);
    }
}

// Whatever the colour conversion makes of a title is shown as its markup.
TEST(AddonList, ConvertedTitlesGoInAsMarkup) {
    // The samples mix complete colour codes with broken ones, such as a code one hex digit short,
    // one with letters that are not hex, and a stray |r.
    const char* const titles[] = {
        "|cff00ff00Quest|r Log", "Foo (Classic)",       "C# Tools",      "<b>Bold</b> & 'Co'",
        "|cFFFFD200Gold|r|c",    "|cff12345",           "|cffzz0000x|r", "A|cff00ff00|rB",
        "  Spaced (x )  ",       "ÄRGER |cff112233Ü|r",
    };
    for (const char* raw : titles) {
        SCOPED_TRACE(raw);
        // The expected text is whatever colorTitle returns, so this test checks only that its
        // result is not escaped again and does not fix the conversion itself.
        const std::string converted = colorTitle(raw);
        EXPECT_EQ(addonTitleHtml(record("Dir", converted, "", kTitle)), converted);
        // Title holds a different text here, so the check fails if the converted Chinese title
        // does not take precedence.
        EXPECT_EQ(addonTitleHtml(record("Dir", "Other", converted, kZhCN)), converted);
    }
}

TEST(AddonList, ItemsInListOrder) {
    // The names are deliberately out of alphabetical order, so a sorted output would fail.
    const std::vector<TocInfo> list = {record("B", "", ""), record("A", "", ""),
                                       record("C", "", "")};
    const std::string html = AddonList(list);
    const auto b = html.find("data-name=\"B\"");
    const auto a = html.find("data-name=\"A\"");
    const auto c = html.find("data-name=\"C\"");
    // These must stop the test: npos is the largest value of its type, so a missing last item
    // would still pass the "less than" check.
    ASSERT_NE(b, std::string::npos);
    ASSERT_NE(a, std::string::npos);
    ASSERT_NE(c, std::string::npos);
    EXPECT_LT(b, a);
    EXPECT_LT(a, c);
    // An empty list gives an empty string, with no wrapper around it.
    EXPECT_EQ(AddonList({}), "");
}

TEST(AddonList, WriteAndStreamGiveTheSameText) {
    TocInfo updated = record("X", "", "");
    updated.NeedUpdate = true;
    updated.OnLinePath = "p";
    updated.OnLineVersion = 3;
    // One record without an update and one with an update, so that both shapes of item are
    // compared across all the forms.
    const std::vector<TocInfo> list = {record("A<", "t", "", kTitle), updated};
    const std::string expected = AddonList(list);

    // Text already in the string must survive, because WriteAddonList appends.
    std::string written = "prefix";
    WriteAddonList(written, list);
    EXPECT_EQ(written, "prefix" + expected);

    std::ostringstream streamed;
    StreamAddonList(streamed, list);
    EXPECT_EQ(streamed.str(), expected);

    std::ostringstream items;
    // Streaming the items one by one must give the whole list, which shows that nothing is written
    // before, between or after them.
    for (const TocInfo& info : list) StreamAddonListItem(items, info);
    EXPECT_EQ(items.str(), expected);
}

}  // namespace
}  // namespace veltro::templates
