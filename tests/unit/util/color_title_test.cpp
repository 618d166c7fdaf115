/*
 * Checks the conversion of an add-on title with colour codes to lower-case HTML, where colours
 * become spans.
 */
#include <gtest/gtest.h>

#include "util/color_title.h"

namespace veltro {
namespace {

TEST(ColorTitle, ConvertsColourCodesAndLowerCases) {
    struct Case {
        const char* name;
        const char* title;
        const char* html;
    };
    // In "|cff00ff00" the two digits after "|c" do not reach the output and the next six become
    // "#00ff00". A code that is cut off or not hexadecimal opens no span: its "|c" turns into "#"
    // and the rest stays text, so "|cff12" gives "#ff12". Angle brackets of the title are deleted,
    // which leaves the spans as the only tags.
    const Case cases[] = {
        {"colour code then text", "|cff00ff00Quest|r Log",
         "<span style=\"color:#00ff00;\">quest</span> log"},
        {"parentheses vanish", "Foo (Classic)", "foo classic"},
        {"hash inside a piece stays", "C# Tools", "c# tools"},
        {"upper-case codes", "|CFFFF0000Red|R", "<span style=\"color:#ff0000;\">red</span>"},
        {"colour without text", "|cff112233|r", "<span style=\"color:#112233;\"></span>"},
        {"angle brackets deleted", "<b>Bold</b>", "bbold/b"},
        {"white space stripped first", "\u3000 Foo \t", "foo"},
        {"cut-off code kept as text", "|cff12", "#ff12"},
        {"non-hex colour kept as text", "|cff\"on=1xyz", "#ff\"on=1xyz"},
        {"two colours", "|cffaabbccA|r-|cff000000B|r",
         "<span style=\"color:#aabbcc;\">a</span>-<span style=\"color:#000000;\">b</span>"},
        {"chinese", "|cff00ff00任务|r日志", "<span style=\"color:#00ff00;\">任务</span>日志"},
        {"empty", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(colorTitle(c.title), c.html);
    }
}

}  // namespace
}  // namespace veltro
