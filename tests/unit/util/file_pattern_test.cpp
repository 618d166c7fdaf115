/*
 * Checks shell-style patterns at three levels: matching a single name, expanding a path with
 * patterns in its folders, and escaping text so that it stands for itself. The expansion tests
 * build small trees in a temporary folder and compare the complete result, order included.
 */
#include "util/file_pattern.h"

#include <gtest/gtest.h>

#include "temp_dir.h"

namespace veltro {
namespace {

TEST(FilePattern, Matches) {
    struct Case {
        const char* pattern;
        const char* name;
        bool match;
    };
    // A question mark takes one character and not one byte: the character before "oo" is three
    // bytes long in UTF-8. A star also matches a leading dot, unlike in a usual shell.
    const Case cases[] = {
        {"*.toc", "Foo.toc", true},  {"*.toc", "Foo.TOC", false}, {"*.toc", ".toc", true},
        {"*", ".hidden", true},      {"?oo", "插oo", true},       {"?oo", "oo", false},
        {"[a-c]x", "bx", true},      {"[^a-c]x", "bx", false},    {"[^a-c]x", "dx", true},
        {"\\*", "*", true},          {"\\*", "a", false},         {"Foo\\[1]", "Foo[1]", true},
        {"Foo\\[1]", "Foo1", false}, {"a*b*c", "aXbYbZc", true},  {"a*b*c", "aXbYbZ", false},
        {"[\\]]", "]", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.pattern) + " ~ " + c.name);
        const auto result = matchPattern(c.pattern, c.name);
        // The outer result says whether the pattern is well formed, the inner bool whether the
        // name matches; reading the bool needs the first to hold.
        ASSERT_TRUE(result.has_value());
        EXPECT_EQ(*result, c.match);
    }
}

TEST(FilePattern, MalformedPatternsAreErrors) {
    for (const char* pattern : {"[", "[a-", "[]", "x\\", "[a-]"}) {
        SCOPED_TRACE(pattern);
        const auto result = matchPattern(pattern, "a");
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error().text(), "syntax error in pattern");
        EXPECT_FALSE(expandPattern(std::string("/tmp/") + pattern).has_value());
    }
}

TEST(FilePattern, ExpandsPerElementInByteOrder) {
    test::TempDir dir;
    test::writeFile(dir / "b/b.toc", "");
    test::writeFile(dir / "b/a.toc", "");
    test::writeFile(dir / "B/x.toc", "");
    test::writeFile(dir / ".h/h.toc", "");
    test::writeFile(dir / "top.toc", "");
    test::writeFile(dir / "b/c.TOC", "");

    const auto found = expandPattern(dir.path().string() + "/*/*.toc");
    ASSERT_TRUE(found.has_value());
    const std::string root = dir.path().string();
    // A star stays within one path element, so top.toc is not found. The order is by byte value:
    // '.' before 'B' before 'b'.
    const std::vector<std::string> expected = {root + "/.h/h.toc", root + "/B/x.toc",
                                               root + "/b/a.toc", root + "/b/b.toc"};
    EXPECT_EQ(*found, expected);
}

TEST(FilePattern, EscapedTextMatchesOnlyItself) {
    test::TempDir dir;
    test::writeFile(dir / "Foo[1]/x", "");
    test::writeFile(dir / "Foo1/x", "");
    // A folder really named "*" stands beside others that an unescaped star would also find.
    test::writeFile(dir / "*/x", "");
    test::writeFile(dir / "a/x", "");

    EXPECT_EQ(escapePattern("Foo[1]*?\\"), "Foo\\[1]\\*\\?\\\\");
    const std::string root = dir.path().string();
    EXPECT_EQ(expandPattern(root + "/" + escapePattern("Foo[1]") + "/x"),
              std::vector<std::string>{root + "/Foo[1]/x"});
    EXPECT_EQ(expandPattern(root + "/" + escapePattern("*") + "/x"),
              std::vector<std::string>{root + "/*/x"});
}

}  // namespace
}  // namespace veltro
