#include "catalogue/http/token_cache.h"

namespace veltro::catalogue {

bool TokenCache::validLately(std::string_view token, std::int64_t nowMs) {
    if (token.empty() || m_holdMs <= 0) return false;
    std::lock_guard lock(m_mutex);
    const auto found = m_checkedMs.find(std::string(token));
    if (found == m_checkedMs.end()) return false;
    // A clock set back counts as time gone by.
    const std::int64_t age = nowMs - found->second;
    if (age >= 0 && age < m_holdMs) return true;
    m_checkedMs.erase(found);
    return false;
}

void TokenCache::remember(std::string_view token, std::int64_t nowMs) {
    if (token.empty() || m_holdMs <= 0 || m_limit == 0) return;
    std::lock_guard lock(m_mutex);
    if (m_checkedMs.size() >= m_limit) {
        std::erase_if(m_checkedMs, [&](const auto& entry) {
            const std::int64_t age = nowMs - entry.second;
            return age < 0 || age >= m_holdMs;
        });
        // All still held: a burst of more players than `limit` within one hold.
        if (m_checkedMs.size() >= m_limit) m_checkedMs.clear();
    }
    m_checkedMs[std::string(token)] = nowMs;
}

}  // namespace veltro::catalogue
