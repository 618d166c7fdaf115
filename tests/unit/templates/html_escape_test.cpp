/*
 * Pins the escaping and number formatting for templates: five characters become entities, other
 * bytes pass through, and the append functions extend the string they are given.
 */
#include "templates/html_escape.h"

#include <cstdint>
#include <limits>

#include <gtest/gtest.h>

namespace veltro::templates {
namespace {

TEST(HtmlEscape, ReplacesTheFiveCharacters) {
    struct Case {
        const char* name;
        const char* text;
        const char* escaped;
    };
    // Escaping is not idempotent: "&amp;" turns into "&amp;amp;", so text must pass through it
    // exactly once. The byte 0xFF is not valid UTF-8 and still comes out unchanged.
    const Case cases[] = {
        {"empty", "", ""},
        {"plain text untouched", "Deadly Boss Mods", "Deadly Boss Mods"},
        {"all five", "&<>\"'", "&amp;&lt;&gt;&quot;&#39;"},
        {"an entity is escaped again", "&amp;", "&amp;amp;"},
        {"tag inside text", "a<b>c</b>", "a&lt;b&gt;c&lt;/b&gt;"},
        {"non-ASCII kept", "插件 'x'", "插件 &#39;x&#39;"},
        {"invalid UTF-8 kept", "\xff<", "\xff&lt;"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(htmlEscape(c.text), c.escaped);
    }
}

TEST(HtmlEscape, AppendsAfterExistingText) {
    std::string out = "x=";
    appendEscaped(out, "1&2");
    EXPECT_EQ(out, "x=1&amp;2");
}

TEST(HtmlEscape, DecimalNumbers) {
    struct Case {
        std::int64_t value;
        const char* text;
    };
    // The smallest value is the edge case: its magnitude is one more than the largest int64 can
    // hold, so negating it before printing would overflow.
    const Case cases[] = {
        {0, "0"},
        {-5, "-5"},
        {std::numeric_limits<std::int64_t>::max(), "9223372036854775807"},
        {std::numeric_limits<std::int64_t>::min(), "-9223372036854775808"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string out;
        appendDecimal(out, c.value);
        EXPECT_EQ(out, c.text);
    }
}

}  // namespace
}  // namespace veltro::templates
