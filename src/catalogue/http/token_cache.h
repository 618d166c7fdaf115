#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

namespace veltro::catalogue {

// Tokens the database found valid lately, so that a player's signed links cost one query a
// second rather than one each. A token is taken as valid for `holdMs` after the database said
// so: a revoked one (an account disabled, a password set) is refused at most `holdMs` later,
// while the links it had signed stay valid for their whole lifetime (--link-ttl) anyway.
// At most `limit` tokens are held; past that the oldest are dropped.
class TokenCache {
  public:
    explicit TokenCache(std::int64_t holdMs = 1000, std::size_t limit = 100'000)
        : m_holdMs(holdMs), m_limit(limit) {}

    // Whether the database found `token` valid less than `holdMs` before `nowMs`.
    bool validLately(std::string_view token, std::int64_t nowMs);
    // The database has just found `token` valid.
    void remember(std::string_view token, std::int64_t nowMs);

  private:
    const std::int64_t m_holdMs;
    const std::size_t m_limit;
    std::mutex m_mutex;
    std::unordered_map<std::string, std::int64_t> m_checkedMs;
};

}  // namespace veltro::catalogue
