/*
 * Checks two helpers of the add-on update with tables of cases, one turning a byte count into a
 * whole percentage and one taking an archive's file name from its URL.
 */
#include <gtest/gtest.h>

#include "main/addon_update.h"

namespace veltro {
namespace {

TEST(ProgressPercent, TruncatesAndShowsZeroWithoutATotal) {
    struct Case {
        const char* name;
        std::int64_t written;
        std::int64_t total;
        std::int64_t percent;
    };
    // 249 of 250 is 99.6 percent and must show as 99, so 100 appears only once everything is
    // written. A total of -1 or 0 must give 0 and never reach the division.
    const Case cases[] = {
        {"100 of 250", 100, 250, 40},
        {"truncated toward zero", 249, 250, 99},
        {"all", 250, 250, 100},
        {"empty file at the start", 1, 1000, 0},
        {"no length announced", 500, -1, 0},
        {"zero total", 5, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(progressPercent(c.written, c.total), c.percent);
    }
}

TEST(ArchiveFileName, TakesTheLastElementAndRefusesNamesThatLeaveTheFolder) {
    struct Case {
        const char* name;
        const char* path;
        const char* file;  // nullptr: refused
    };
    // Trailing slashes are dropped before the last element is taken, so "files/../" comes down to
    // ".." and is refused just like "files/..". A leading dot alone is no reason to refuse.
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
