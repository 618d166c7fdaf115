#include "main/settings.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "util/clean_path.h"
#include "util/decimal.h"
#include "util/logger.h"

namespace veltro {
namespace {

std::string fromEnvironment(const char* name, const char* fallback) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? value : fallback;
}

constexpr std::string_view kCheckMinutesName = "VELTRO_CHECK_MINUTES";
// Tests only: the interval in milliseconds, unbounded below.
constexpr std::string_view kTestCheckName = "VELTRO_TEST_CHECK_MS";
constexpr double kDefaultCheckMinutes = 30;
// Each check rescans the add-ons and asks the catalogue: more often than this would load
// both for nothing (0.0001 minutes made hundreds of requests a second).
constexpr std::chrono::milliseconds kMinCheckInterval = std::chrono::minutes(1);
// A year: beyond that a wait would overflow the clock's range on some systems.
constexpr double kMaxCheckMilliseconds = 365.0 * 24 * 60 * 60 * 1000;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

std::chrono::milliseconds fromMinutes(double minutes) {
    const double ms = std::min(minutes * 60 * 1000, kMaxCheckMilliseconds);
    if (ms <= 0) return std::chrono::milliseconds(0);
    // A tiny positive value still checks, as often as the timer can.
    return std::chrono::milliseconds(std::max<long long>(1, std::llround(ms)));
}

}  // namespace

std::expected<std::chrono::milliseconds, Error> parseCheckMinutes(std::string_view text) {
    // Read by hand rather than by strtod: no locale's decimal point, sign, blank or exponent.
    double minutes = 0;
    std::size_t i = 0;
    for (; i < text.size() && isDigit(text[i]); ++i) minutes = minutes * 10 + (text[i] - '0');
    bool valid = i > 0;
    if (valid && i < text.size()) {
        valid = text[i] == '.' && i + 1 < text.size();
        double scale = 1;
        for (++i; valid && i < text.size(); ++i) {
            valid = isDigit(text[i]);
            scale /= 10;
            if (valid) minutes += (text[i] - '0') * scale;
        }
    }
    if (!valid)
        return std::unexpected(Error("not a number of minutes: \"" + std::string(text) + "\""));
    return fromMinutes(minutes);
}

std::chrono::milliseconds checkInterval() {
    if (const char* test = std::getenv(kTestCheckName.data()); test != nullptr && *test != '\0') {
        const auto ms = parseDecimal(test);
        if (ms && *ms > 0 && static_cast<double>(*ms) <= kMaxCheckMilliseconds) {
            log::info("{}={}: the update check's interval of a test", kTestCheckName, test);
            return std::chrono::milliseconds(*ms);
        }
        log::info("{}={} is not a positive number of milliseconds; passed over", kTestCheckName,
                  test);
    }
    const char* value = std::getenv(kCheckMinutesName.data());
    if (value == nullptr || *value == '\0') return fromMinutes(kDefaultCheckMinutes);
    auto interval = parseCheckMinutes(value);
    if (!interval) {
        log::info("{} {}; checking every {} minutes", kCheckMinutesName, interval.error().text(),
                  kDefaultCheckMinutes);
        return fromMinutes(kDefaultCheckMinutes);
    }
    if (interval->count() > 0 && *interval < kMinCheckInterval) {
        log::info("{}={} is below 1 minute; checking every minute", kCheckMinutesName, value);
        return kMinCheckInterval;
    }
    return *interval;
}

std::string groupUrl() { return fromEnvironment("VELTRO_GROUP_URL", VELTRO_DEFAULT_GROUP_URL); }

std::string openCommand() {
    return fromEnvironment("VELTRO_OPEN_COMMAND", VELTRO_DEFAULT_OPEN_COMMAND);
}

std::string gameCommand() { return fromEnvironment("VELTRO_GAME_COMMAND", "wine"); }

std::string downloadFolder() {
    return joinPath(fromEnvironment("TMPDIR", "/tmp"), "veltro-download");
}

}  // namespace veltro
