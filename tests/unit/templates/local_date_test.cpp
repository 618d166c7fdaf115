/*
 * Checks the conversion of milliseconds since the Unix epoch to a calendar day in the process time
 * zone. Each test sets TZ through TimeZoneGuard before it calls localDate, so the machine's own
 * zone plays no part.
 */
#include "templates/local_date.h"

#include <cstdint>
#include <limits>

#include <gtest/gtest.h>

#include "time_zone_guard.h"

namespace veltro::templates {
namespace {

TEST(LocalDate, DayInTheProcessTimeZone) {
    struct Case {
        const char* name;
        const char* zone;
        std::int64_t millis;
        const char* date;
    };
    // POSIX zone strings count hours west of Greenwich, so "CST-8" is UTC+8. 1566864000000 is
    // midnight UTC on 2019-08-27: eight hours ahead is the same day, five hours behind is still
    // the 26th.
    const Case cases[] = {
        {"UTC+8", "CST-8", 1566864000000, "2019-08-27"},
        {"UTC-5", "EST5", 1566864000000, "2019-08-26"},
        {"UTC", "UTC0", 1566864000000, "2019-08-27"},
        {"epoch", "UTC0", 0, "1970-01-01"},
        {"milliseconds below a second are dropped", "UTC0", 86399999, "1970-01-01"},
        {"before the epoch truncates toward zero", "UTC0", -999, "1970-01-01"},
        {"a second before the epoch", "UTC0", -1000, "1969-12-31"},
        {"four-digit year", "UTC0", -61'000'000'000'000, "0036-12-26"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TimeZoneGuard zone(c.zone);
        EXPECT_EQ(localDate(c.millis), c.date);
    }
}

TEST(LocalDate, ExtremeTimesStillGiveADay) {
    test::TimeZoneGuard zone("UTC0");
    EXPECT_EQ(localDate(std::numeric_limits<std::int64_t>::max()), "292278994-08-17");
    EXPECT_EQ(localDate(std::numeric_limits<std::int64_t>::min()), "-292275055-05-16");
}

}  // namespace
}  // namespace veltro::templates
