/*
 * Turns a millisecond timestamp into a local calendar day through the reentrant localtime_r.
 */
#include "templates/local_date.h"

#include <ctime>

#include <fmt/format.h>

namespace veltro::templates {

std::string localDate(std::int64_t millis) {
    const std::time_t seconds = static_cast<std::time_t>(millis / 1000);
    std::tm local{};
    if (localtime_r(&seconds, &local) == nullptr) return {};
    // Widened before adding 1900, so a huge tm_year cannot overflow int.
    return fmt::format("{:04}-{:02}-{:02}", static_cast<long long>(local.tm_year) + 1900,
                       local.tm_mon + 1, local.tm_mday);
}

}  // namespace veltro::templates
