#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace veltro::catalogue::sources {

using WallClock = std::function<std::chrono::system_clock::time_point()>;

// The hosts that asked us to stop asking until some time (a rate limit), on a clock the
// caller gives (tests move it by hand). Shared by the requests of one sync; safe to use from
// several threads.
class HostGate {
  public:
    explicit HostGate(WallClock clock = [] { return std::chrono::system_clock::now(); })
        : m_clock(std::move(clock)) {}

    std::chrono::system_clock::time_point now() const { return m_clock(); }
    // Until when `host` is closed, or nothing when it may be asked now.
    std::optional<std::chrono::system_clock::time_point> closedUntil(std::string_view host) const;
    // Closes `host` until `until`; true when it was open before (the first word of this
    // limit, the one worth a log line).
    bool close(std::string_view host, std::chrono::system_clock::time_point until);

  private:
    WallClock m_clock;
    mutable std::mutex m_mutex;
    std::map<std::string, std::chrono::system_clock::time_point, std::less<>> m_closed;
};

// "scheme://host[:port]" of an address, which is what a rate limit applies to.
std::string hostOf(std::string_view url);

}  // namespace veltro::catalogue::sources
