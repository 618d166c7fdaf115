/*
 * Feeds messages to log::escapeControls and compares the result with the line expected in the log.
 * Each row pairs a raw message with its escaped form, and one loop runs them all. Control
 * characters, Unicode line separators and invalid UTF-8 bytes must come out as visible escapes,
 * while other text passes unchanged.
 */
#include "util/log_text.h"

#include <gtest/gtest.h>

#include <string>

namespace veltro {
namespace {

TEST(LogText, ControlsAreEscapedAndTextStays) {
    struct Case {
        const char* name;
        std::string message;
        std::string line;
    };
    // A backslash in the input is not doubled, so a real line feed and the two characters \n look
    // alike in the result. The NUL row gives its length, 6, because a string built from the bare
    // literal would end at the NUL and lose the z.
    const Case cases[] = {
        {"plain ASCII", "fillCategories :invalid JSON", "fillCategories :invalid JSON"},
        {"Chinese text", "加载用户中....", "加载用户中...."},
        {"JSON with its own escapes",
         R"(saveLocalConfig {"user_name":"\u003c玩家\u003e","token":"","server":"s1\n"})",
         R"(saveLocalConfig {"user_name":"\u003c玩家\u003e","token":"","server":"s1\n"})"},
        {"path with blanks", "delete addon config /g/WTF/Account/A B/SavedVariables/x.lua",
         "delete addon config /g/WTF/Account/A B/SavedVariables/x.lua"},
        {"backslash stays", R"(a\b)", R"(a\b)"},
        {"line feed", "分类\n2026-12-21 00:00:00.000 [error] forged",
         R"(分类\n2026-12-21 00:00:00.000 [error] forged)"},
        {"carriage return and tab", "a\rb\tc", R"(a\rb\tc)"},
        {"escape and NUL", std::string("\x1b[2J\0z", 6), R"(\x1b[2J\x00z)"},
        {"other C0 and DEL", "\x01\x0b\x0c\x1f\x7f", R"(\x01\x0b\x0c\x1f\x7f)"},
        {"C1 control", "a\u0085b\u009bc", R"(a\u0085b\u009bc)"},
        {"line and paragraph separators", "a\u2028b\u2029c", R"(a\u2028b\u2029c)"},
        {"other non-ASCII stays", "\u00a0é\u3000😀", "\u00a0é\u3000😀"},
        {"invalid bytes", "a\xff\xc3(\xe4\xb8", R"(a\xff\xc3(\xe4\xb8)"},
        {"overlong line feed", "a\xc0\x8a", R"(a\xc0\x8a)"},
        {"empty", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(log::escapeControls(c.message), c.line);
    }
}

}  // namespace
}  // namespace veltro
