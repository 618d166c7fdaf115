/*
 * Checks how the update check's interval is read, first as parsing of minutes into milliseconds,
 * then as the lookup in the environment. The lookup adds rules of its own: a default of 30
 * minutes, a floor of one minute for positive values, and an overriding interval in milliseconds
 * for tests. The lines it logs are compared along with the value it returns.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "log_capture.h"
#include "main/settings.h"
#include "saved_env.h"

namespace veltro {
namespace {

using std::chrono::milliseconds;

TEST(CheckMinutes, ReadsANonNegativeDecimalNumberOfMinutes) {
    struct Case {
        const char* name;
        const char* text;
        std::optional<long long> ms;  // absent: not a number of minutes
    };
    // Four hundred nines exceed the range of a double, yet must reach the same cap of one year as
    // a merely large number. The table keeps only a pointer into this string, so it has to outlive
    // the loop.
    const std::string manyDigits(400, '9');
    // Digits are needed on both sides of a point. 0.05 minutes gives 0.05 * 60000 = 3000 ms.
    // Because 0 means off, a tiny positive value must not end up there: 0.0000001 minutes is 0.006
    // ms and gives 1.
    const Case cases[] = {
        {"whole minutes", "30", 30 * 60'000},
        {"a fraction: seconds for tests", "0.05", 3'000},
        {"a fraction above one", "1.5", 90'000},
        {"leading zeros", "007", 7 * 60'000},
        {"zero turns the check off", "0", 0},
        {"zero with a fraction", "0.000", 0},
        {"a tiny value still checks", "0.0000001", 1},
        {"more than a year is a year", "99999999999", 365LL * 24 * 60 * 60'000},
        {"too many digits for a number is a year", manyDigits.c_str(), 365LL * 24 * 60 * 60'000},
        {"empty", "", std::nullopt},
        {"a sign", "+5", std::nullopt},
        {"negative", "-1", std::nullopt},
        {"an exponent", "1e3", std::nullopt},
        {"a leading point", ".5", std::nullopt},
        {"a trailing point", "5.", std::nullopt},
        {"two points", "1.2.3", std::nullopt},
        {"a comma for a point", "0,5", std::nullopt},
        {"a blank before", " 5", std::nullopt},
        {"a blank after", "5 ", std::nullopt},
        {"a unit", "5m", std::nullopt},
        {"a word", "never", std::nullopt},
        {"not a number", "nan", std::nullopt},
        {"infinity", "inf", std::nullopt},
        {"full-width digits", "\xef\xbc\x95", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto parsed = parseCheckMinutes(c.text);
        if (c.ms) {
            ASSERT_TRUE(parsed.has_value()) << parsed.error().text();
            EXPECT_EQ(parsed->count(), *c.ms);
        } else {
            ASSERT_FALSE(parsed.has_value()) << parsed->count();
            // The error has to quote the refused text unchanged, blanks included.
            EXPECT_EQ(parsed.error().text(),
                      std::string("not a number of minutes: \"") + c.text + "\"");
        }
    }
}

TEST(CheckMinutes, TheEnvironmentOverridesTheDefaultWhenSetAndNotEmpty) {
    struct Case {
        const char* name;
        const char* value;  // null: unset
        const char* test;   // VELTRO_TEST_CHECK_MS; null: unset
        long long ms;
        std::vector<std::string> log;
    };
    // The floor spares 0, which stays 0 and means off, while 0.99 is raised to 60000 with a line
    // in the log. An unset or empty variable gives the default silently. A test's interval isn't
    // held to the floor, so 1200 stands.
    const Case cases[] = {
        {"unset: every 30 minutes", nullptr, nullptr, 30 * 60'000, {}},
        {"empty: every 30 minutes", "", nullptr, 30 * 60'000, {}},
        {"set", "2.5", nullptr, 150'000, {}},
        {"one minute", "1", nullptr, 60'000, {}},
        {"off", "0", nullptr, 0, {}},
        {"below a minute is raised to a minute",
         "0.0001",
         nullptr,
         60'000,
         {"info VELTRO_CHECK_MINUTES=0.0001 is below 1 minute; checking every minute"}},
        {"just below a minute",
         "0.99",
         nullptr,
         60'000,
         {"info VELTRO_CHECK_MINUTES=0.99 is below 1 minute; checking every minute"}},
        {"not a number: logged, the default",
         "soon",
         nullptr,
         30 * 60'000,
         {"info VELTRO_CHECK_MINUTES not a number of minutes: \"soon\"; checking every 30 "
          "minutes"}},
        {"a test's interval wins",
         "0",
         "1200",
         1'200,
         {"info VELTRO_TEST_CHECK_MS=1200: the update check's interval of a test"}},
        {"a test's interval that is no number of milliseconds is passed over",
         "5",
         "0.5",
         5 * 60'000,
         {"info VELTRO_TEST_CHECK_MS=0.5 is not a positive number of milliseconds; passed over"}},
        {"a test's interval of 0 is passed over",
         nullptr,
         "0",
         30 * 60'000,
         {"info VELTRO_TEST_CHECK_MS=0 is not a positive number of milliseconds; passed over"}},
    };
    // Both objects must exist before the first row overwrites these process-wide variables.
    const test::SavedEnv saved("VELTRO_CHECK_MINUTES");
    const test::SavedEnv savedTest("VELTRO_TEST_CHECK_MS");
    const auto put = [](const char* name, const char* value) {
        // setenv has no value that means unset, so a null needs unsetenv, which also removes what
        // the row before left.
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        put("VELTRO_CHECK_MINUTES", c.value);
        put("VELTRO_TEST_CHECK_MS", c.test);
        test::LogCapture log;
        EXPECT_EQ(checkInterval().count(), c.ms);
        EXPECT_EQ(log.lines(), c.log);
    }
}

}  // namespace
}  // namespace veltro
