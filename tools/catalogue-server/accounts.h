#pragma once

#include <expected>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "catalogue_data.h"

namespace veltro::catalogue {

// Logins against the stored users and the tokens handed out for this process's lifetime.
class Accounts {
  public:
    explicit Accounts(std::vector<User> users);

    // `digest` is what the client sends: the MD5 of the password as 32 lower-case hex digits.
    // A fresh random token on success; the refusal text otherwise.
    std::expected<std::string, Error> login(std::string_view userName, std::string_view digest);
    bool knowsToken(std::string_view token) const;

  private:
    std::vector<User> m_users;
    mutable std::mutex m_mutex;
    std::set<std::string, std::less<>> m_tokens;
};

// The stored record for a new user: the MD5 hex of `password`, hashed with a random salt.
User makeUser(std::string name, std::string_view password, int iterations = 10000);
// MD5 of `text` as 32 lower-case hex digits, as the client computes it.
std::string md5Hex(std::string_view text);

}  // namespace veltro::catalogue
