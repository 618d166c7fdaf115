/*
 * Checks the reading of the downloads setting and the lifetime given to a redirect. The setting
 * must match one of two words exactly, and the lifetime is what remains of the link, up to a fixed
 * ceiling.
 */
#include "catalogue/s3/downloads.h"

#include <gtest/gtest.h>

namespace veltro::catalogue {
namespace {

TEST(Downloads, ReadsTheSetting) {
    EXPECT_EQ(parseDownloads("stream"), (std::expected<Downloads, Error>(Downloads::Stream)));
    EXPECT_EQ(parseDownloads("redirect"), (std::expected<Downloads, Error>(Downloads::Redirect)));
    // A capital letter or a trailing blank is enough for a refusal; nothing is trimmed or folded.
    for (const char* text : {"", "Stream", "proxy", "redirect "}) {
        SCOPED_TRACE(text);
        const auto got = parseDownloads(text);
        ASSERT_FALSE(got.has_value());
        EXPECT_EQ(got.error().text(),
                  std::string("--downloads \"") + text + "\": expected stream or redirect");
    }
}

TEST(Downloads, RedirectsForWhatIsLeftOfTheLink) {
    struct Case {
        const char* name;
        std::int64_t expires;
        std::int64_t now;
        std::int64_t seconds;  // 0: refused
    };
    // The month is 2'592'000 seconds, or 30 days, and is cut to 604800, which is 7 days. A link
    // whose expiry equals the present second is already over, so 1 is the shortest lifetime handed
    // out.
    const Case cases[] = {
        {"an hour left", 1'700'003'600, 1'700'000'000, 3600},
        {"one second left", 1'700'000'001, 1'700'000'000, 1},
        {"a link of a month: S3's week", 1'702'592'000, 1'700'000'000, 604800},
        {"expired now", 1'700'000'000, 1'700'000'000, 0},
        {"expired before", 1'699'999'000, 1'700'000'000, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto got = redirectLifetime(c.expires, c.now);
        if (c.seconds == 0) {
            ASSERT_FALSE(got.has_value());
            EXPECT_EQ(got.error().text(), "download link has expired");
        } else {
            ASSERT_TRUE(got.has_value());
            EXPECT_EQ(got->count(), c.seconds);
        }
    }
}

}  // namespace
}  // namespace veltro::catalogue
