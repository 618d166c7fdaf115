/*
 * Counts answered requests, their durations, downloads and refused logins, and writes them out as
 * Prometheus text. One mutex covers the per-route counts and the histogram, so a scrape sees each
 * request in all of them or in none. The two atomic counters change without that lock and may move
 * while the text is being written.
 */
#include "catalogue/http/metrics.h"

#include <fmt/format.h>

namespace veltro::catalogue {

void Metrics::request(const std::string& route, int status, double seconds) {
    std::lock_guard lock(m_mutex);
    ++m_requests[{route, status}];
    // Buckets are cumulative, as Prometheus expects: 0.03 s adds one to 0.05 and to every larger
    // bound. A request over 1 s adds to none of them and shows only in m_count.
    for (std::size_t i = 0; i < kBuckets.size(); ++i) {
        if (seconds <= kBuckets[i]) ++m_bucketCounts[i];
    }
    ++m_count;
    m_sum += seconds;
}

std::string Metrics::text() const {
    std::lock_guard lock(m_mutex);
    std::string out;
    out += "# HELP veltro_catalogue_requests_total Requests answered, by route and status.\n";
    out += "# TYPE veltro_catalogue_requests_total counter\n";
    for (const auto& [key, count] : m_requests) {
        out += fmt::format("veltro_catalogue_requests_total{{route=\"{}\",status=\"{}\"}} {}\n",
                           key.first, key.second, count);
    }
    out += "# HELP veltro_catalogue_request_seconds Time to answer a request.\n";
    out += "# TYPE veltro_catalogue_request_seconds histogram\n";
    for (std::size_t i = 0; i < kBuckets.size(); ++i) {
        out += fmt::format("veltro_catalogue_request_seconds_bucket{{le=\"{}\"}} {}\n", kBuckets[i],
                           m_bucketCounts[i]);
    }
    // The +Inf bucket has to equal the histogram's count, so both lines print m_count.
    out += fmt::format("veltro_catalogue_request_seconds_bucket{{le=\"+Inf\"}} {}\n", m_count);
    out += fmt::format("veltro_catalogue_request_seconds_sum {}\n", m_sum);
    out += fmt::format("veltro_catalogue_request_seconds_count {}\n", m_count);
    out += "# HELP veltro_catalogue_downloads_total Archives served.\n";
    out += "# TYPE veltro_catalogue_downloads_total counter\n";
    out += fmt::format("veltro_catalogue_downloads_total {}\n", m_downloads.load());
    out += "# HELP veltro_catalogue_failed_logins_total Refused logins.\n";
    out += "# TYPE veltro_catalogue_failed_logins_total counter\n";
    out += fmt::format("veltro_catalogue_failed_logins_total {}\n", m_failedLogins.load());
    return out;
}

}  // namespace veltro::catalogue
