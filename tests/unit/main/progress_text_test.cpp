/*
 * Checks the download percentage, once as a number and once as the text shown to the player, where
 * a total that isn't positive gives 0 for the number but no text at all.
 */
#include "main/progress_text.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace veltro {
namespace {

TEST(ProgressPercent, TruncatesAndShowsZeroWithoutATotal) {
    struct Case {
        const char* name;
        std::int64_t written;
        std::int64_t total;
        std::int64_t percent;
    };
    // 249 of 250 is 99.6 percent and must give 99, so 100 isn't reached before everything is
    // written.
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

TEST(ProgressText, ShowsTheTruncatedPercentOnlyWithAKnownLength) {
    struct Case {
        const char* name;
        std::int64_t current;
        std::int64_t total;
        std::optional<std::string> text;
    };
    // The percentage isn't capped: 150 of an announced 100 reads 150%. An absent text differs from
    // 0%, which 1 of 5000 gives.
    const Case cases[] = {
        {"42 percent", 42, 100, "已下载42%"},
        {"truncated", 999, 1000, "已下载99%"},
        {"the empty file's first report", 1, 5000, "已下载0%"},
        {"done", 5000, 5000, "已下载100%"},
        {"more than announced", 150, 100, "已下载150%"},
        {"no length announced", 300, -1, std::nullopt},
        {"zero length", 300, 0, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(progressText(c.current, c.total), c.text);
    }
}

}  // namespace
}  // namespace veltro
