#pragma once

#include <cstdlib>
#include <ctime>

#include "saved_env.h"

namespace veltro::test {

// Sets TZ for the scope of a test and puts the previous value back afterwards.
class TimeZoneGuard {
  public:
    explicit TimeZoneGuard(const char* zone) {
        setenv("TZ", zone, 1);
        tzset();
    }
    ~TimeZoneGuard() {
        // The C library reads TZ only in tzset, so the old value must be back before it.
        m_saved.restore();
        tzset();
    }
    TimeZoneGuard(const TimeZoneGuard&) = delete;
    TimeZoneGuard& operator=(const TimeZoneGuard&) = delete;

  private:
    SavedEnv m_saved{"TZ"};
};

}  // namespace veltro::test
