/*
 * Pins the exact text a Config is written as and how forgiving the reader is. String escaping is
 * tried alone through appendConfigString, then as part of encodeConfig. decodeConfig works on a
 * Config that already holds values and overwrites just the fields for which it finds a usable
 * string, so its tests start from a filled one.
 */
#include "model/config_json.h"

#include <gtest/gtest.h>

namespace veltro {
namespace {

// Comparing the whole text fixes the key order, the lack of white space and the unescaped slashes
// of the path. Empty fields are written as "" and not left out.
TEST(ConfigJson, EncodesCompactlyInFieldOrder) {
    EXPECT_EQ(encodeConfig(Config{}),
              R"({"user_name":"","token":"","local_exe_path":"","server":""})");
    EXPECT_EQ(
        encodeConfig(Config{"u", "t", "/Applications/wow.app", "s"}),
        R"({"user_name":"u","token":"t","local_exe_path":"/Applications/wow.app","server":"s"})");
}

TEST(ConfigJson, EscapesStrings) {
    struct Case {
        const char* name;
        std::string in;
        std::string out;
    };
    const Case cases[] = {
        {"plain", "abc", R"("abc")"},
        {"quote and backslash", "a\"b\\c", R"("a\"b\\c")"},
        {"line feed, return, tab", "\n\r\t", R"("\n\r\t")"},
        {"other control bytes", std::string("\x00\x01\b\f\x1f", 5),
         R"("\u0000\u0001\u0008\u000c\u001f")"},
        {"html characters", "<a>&", R"("\u003ca\u003e\u0026")"},
        {"line and paragraph separators", "\u2028\u2029", R"("\u2028\u2029")"},
        {"delete and slash kept", "\x7f/", "\"\x7f/\""},
        {"UTF-8 kept", "魔兽 é 😀", "\"魔兽 é 😀\""},
        {"invalid bytes one by one",
         "a\xff\xfe"
         "b",
         R"("a\ufffd\ufffdb")"},
        {"truncated sequence", "\xe9\xad", R"("\ufffd\ufffd")"},
        {"encoded surrogate", "\xed\xa0\x80", R"("\ufffd\ufffd\ufffd")"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string out;
        appendConfigString(out, c.in);
        EXPECT_EQ(out, c.out);
    }
}

TEST(ConfigJson, ReadingRules) {
    const Config start{"old-user", "old-token", "old-path", "old-server"};
    struct Case {
        const char* name;
        std::string text;
        Config result;
    };
    // A later string replaces an earlier one, while a later false leaves it. The malformed text
    // lacks its closing brace: its server value is complete, yet must not reach the Config.
    const Case cases[] = {
        {"all four keys",
         R"({"user_name":"u","token":"t","local_exe_path":"p","server":"s"})",
         {"u", "t", "p", "s"}},
        {"number user name",
         R"({"user_name":12,"token":"t","local_exe_path":"p","server":"s"})",
         {"old-user", "t", "p", "s"}},
        {"null values",
         R"({"user_name":null,"token":"t"})",
         {"old-user", "t", "old-path", "old-server"}},
        {"keys in capitals",
         R"({"USER_NAME":"u","Token":"t"})",
         {"u", "t", "old-path", "old-server"}},
        {"later matching key wins",
         R"({"user_name":"a","User_Name":"b"})",
         {"b", "old-token", "old-path", "old-server"}},
        {"later non-string skipped",
         R"({"user_name":"a","USER_NAME":false})",
         {"a", "old-token", "old-path", "old-server"}},
        {"escapes read back",
         R"({"user_name":"\u003cb\u003e \u0026 \"q\""})",
         {"<b> & \"q\"", "old-token", "old-path", "old-server"}},
        {"unknown keys ignored",
         R"({"other":"x","server":"s"})",
         {"old-user", "old-token", "old-path", "s"}},
        {"text after the first value ignored",
         R"({"server":"s"} {"server":"t"} junk)",
         {"old-user", "old-token", "old-path", "s"}},
        {"empty text", "", start},
        {"malformed", R"({"server":"s")", start},
        {"not an object", R"(["server","s"])", start},
        {"a string", R"("server")", start},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Config config = start;
        decodeConfig(c.text, config);
        EXPECT_EQ(config, c.result);
    }
}

TEST(ConfigJson, RoundTrip) {
    const Config config{"<玩家> & \"x\"\n", "tok\xff", "/Users/a b/wow.app", "\u2028s\t"};
    const std::string text = encodeConfig(config);
    EXPECT_EQ(text.find('<'), std::string::npos);
    Config back;
    decodeConfig(text, back);
    EXPECT_EQ(back.UserName, config.UserName);
    EXPECT_EQ(back.Token, "tok\uFFFD");
    EXPECT_EQ(back.LocalEXEPath, config.LocalEXEPath);
    EXPECT_EQ(back.Server, config.Server);
}

}  // namespace
}  // namespace veltro
