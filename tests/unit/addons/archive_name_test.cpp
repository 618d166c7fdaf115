/*
 * Checks that archiveFileName returns the last element of a URL or bare name, ignoring trailing
 * slashes, and refuses an element that is empty, "." or "..".
 */
#include <gtest/gtest.h>

#include "addons/archive_name.h"

namespace veltro {
namespace {

TEST(ArchiveFileName, TakesTheLastElementAndRefusesNamesThatLeaveTheFolder) {
    struct Case {
        const char* name;
        const char* path;
        const char* file;  // nullptr: refused
    };
    const Case cases[] = {
        {"plain", "http://h/files/foo-1.2.zip", "foo-1.2.zip"},
        {"no slash", "foo.zip", "foo.zip"},
        {"trailing slash", "http://h/files/Foo.zip/", "Foo.zip"},
        {"several trailing slashes", "http://h/files/Foo.zip///", "Foo.zip"},
        {"only slashes", "///", nullptr},
        {"dot before the slash", "http://h/files/./", nullptr},
        {"dot dot before the slash", "http://h/files/../", nullptr},
        {"empty", "", nullptr},
        {"dot", "http://h/files/.", nullptr},
        {"dot dot", "http://h/files/..", nullptr},
        {"hidden name is a name", "http://h/.zip", ".zip"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto file = archiveFileName(c.path);
        // Refusals are checked apart, since a null c.file cannot be compared as a string.
        if (c.file == nullptr) {
            EXPECT_FALSE(file.has_value());
        } else {
            ASSERT_TRUE(file.has_value());
            EXPECT_EQ(*file, c.file);
        }
    }
}

}  // namespace
}  // namespace veltro
