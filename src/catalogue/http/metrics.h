#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <utility>

namespace veltro::catalogue {

// Counters for /metrics, written in the Prometheus text format by hand (no library needed
// for a few counters and one histogram).
class Metrics {
  public:
    void request(const std::string& route, int status, double seconds);
    void download() { m_downloads.fetch_add(1, std::memory_order_relaxed); }
    void failedLogin() { m_failedLogins.fetch_add(1, std::memory_order_relaxed); }
    std::string text() const;

  private:
    static constexpr std::array<double, 10> kBuckets = {0.001, 0.0025, 0.005, 0.01, 0.025,
                                                        0.05,  0.1,    0.25,  0.5,  1.0};
    mutable std::mutex m_mutex;
    std::map<std::pair<std::string, int>, std::uint64_t> m_requests;
    std::array<std::uint64_t, kBuckets.size()> m_bucketCounts{};
    std::uint64_t m_count = 0;
    double m_sum = 0;
    std::atomic<std::uint64_t> m_downloads = 0;
    std::atomic<std::uint64_t> m_failedLogins = 0;
};

}  // namespace veltro::catalogue
