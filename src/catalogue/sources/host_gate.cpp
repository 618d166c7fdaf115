/*
 * Keeps one closing time per host behind a mutex and compares it with the clock at each call.
 * Nothing is erased: an entry whose time has passed counts as open. The clock is called with the
 * mutex held, so it must not call closedUntil or close.
 */
#include "catalogue/sources/host_gate.h"

namespace veltro::catalogue::sources {

std::optional<std::chrono::system_clock::time_point> HostGate::closedUntil(
    std::string_view host) const {
    std::lock_guard lock(m_mutex);
    const auto found = m_closed.find(host);
    if (found == m_closed.end() || found->second <= m_clock()) return std::nullopt;
    return found->second;
}

bool HostGate::close(std::string_view host, std::chrono::system_clock::time_point until) {
    std::lock_guard lock(m_mutex);
    const auto found = m_closed.find(host);
    const bool wasOpen = found == m_closed.end() || found->second <= m_clock();
    if (found == m_closed.end()) {
        m_closed.emplace(std::string(host), until);
    } else if (wasOpen || until > found->second) {
        found->second = until;
    }
    return wasOpen;
}

std::string hostOf(std::string_view url) {
    const std::size_t scheme = url.find("://");
    const std::size_t start = scheme == std::string_view::npos ? 0 : scheme + 3;
    // Starts after "://", whose slashes would otherwise end the host.
    const std::size_t end = url.find_first_of("/?#", start);
    std::string out(url.substr(0, end));
    for (std::size_t i = start; i < out.size(); ++i) {
        if (out[i] >= 'A' && out[i] <= 'Z') out[i] = static_cast<char>(out[i] - 'A' + 'a');
    }
    // A user name in the address names no other host.
    if (const std::size_t at = out.rfind('@'); at != std::string::npos && at >= start) {
        out.erase(start, at + 1 - start);
    }
    return out;
}

}  // namespace veltro::catalogue::sources
