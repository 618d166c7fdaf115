#pragma once

#include <cstdint>
#include <string>

namespace veltro::templates {

// The calendar day, "YYYY-MM-DD" in the process's time zone, of a time given in
// milliseconds since the Unix epoch (truncated to whole seconds toward zero). Empty when
// the C library cannot represent the day. Uses the zone the C library last read from TZ
// (tzset); callers that render many dates call tzset once before.
std::string localDate(std::int64_t millis);

}  // namespace veltro::templates
