/*
 * Checks path cleaning, joining and splitting that work on the text alone, so links and missing
 * folders make no difference.
 */
#include "util/clean_path.h"

#include <gtest/gtest.h>

namespace veltro {
namespace {

TEST(CleanPath, IsLexical) {
    struct Case {
        const char* in;
        const char* out;
    };
    // A ".." removes the element before it. At the root it is dropped ("/../x" gives "/x"), and in
    // a relative path with nothing left to remove it stays ("a/../../x" gives "../x").
    const Case cases[] = {
        {"", "."},       {"a//b/", "a/b"}, {"./a/./b", "a/b"},    {"a/../b", "b"},
        {"/../x", "/x"}, {"../x", "../x"}, {"a/../../x", "../x"}, {"/", "/"},
        {"a/..", "."},   {"//a", "/a"},    {"a\\b/c", "a\\b/c"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(cleanPath(c.in), c.out);
    }
}

TEST(CleanPath, JoinConcatenatesThenCleans) {
    EXPECT_EQ(joinPath("dest", "/abs/x"), "dest/abs/x");
    // The result is not confined to the base: "dest/../x.lua" cleans to "x.lua".
    EXPECT_EQ(joinPath("dest", "../x.lua"), "x.lua");
    EXPECT_EQ(joinPath("/d/", "Foo/"), "/d/Foo");
    EXPECT_EQ(joinPath("", "Interface/AddOns"), "Interface/AddOns");
}

TEST(CleanPath, DirAndBaseName) {
    EXPECT_EQ(dirName("/Games/WoW/_classic_/wow.app"), "/Games/WoW/_classic_");
    EXPECT_EQ(dirName("wow.app"), ".");
    EXPECT_EQ(dirName("/wow.app"), "/");
    EXPECT_EQ(baseName("/a/AddOns/Foo/"), "Foo");
    EXPECT_EQ(baseName("Foo"), "Foo");
}

}  // namespace
}  // namespace veltro
