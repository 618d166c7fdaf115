#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "catalogue/store/store.h"

namespace veltro::catalogue {

// Milliseconds since the epoch; tests put a clock of their own in.
using Clock = std::function<std::int64_t()>;
Clock systemClock();

// libsodium's argon2id limits: moderate for a service; interactive where many hashes are made
// (the tests).
enum class HashCost { Moderate, Interactive };

struct AccountSettings {
    std::int64_t tokenDays = 30;
    HashCost cost = HashCost::Moderate;
    std::int64_t throttleFailures = 10;
    std::int64_t throttleWindowMs = 15 * 60 * 1000;
};

// Why a login or a registration was refused, in the words the client shows.
struct Refusal {
    std::string message;
    std::string detail;  // for the log only (a database error); never a secret
};

// Logins, tokens and the throttle. `digest` is what the client sends: the MD5 of the password
// as hex. Only an argon2id hash of it and the SHA-256 of each token are stored.
class Accounts {
  public:
    Accounts(AccountSettings settings, Clock clock);

    // A fresh token (64 hex digits) for a good name and digest from `address`.
    std::expected<std::string, Refusal> login(Store& store, std::string_view name,
                                              std::string_view digest, std::string_view address);
    // True for an unexpired token of an enabled account.
    std::expected<bool, Error> tokenValid(Store& store, std::string_view token);

    // Commands and the registration page give the password itself; it is digested as the
    // client does.
    std::expected<void, Error> addUser(Store& store, std::string_view name,
                                       std::string_view password);
    std::expected<void, Error> setPassword(Store& store, std::string_view name,
                                           std::string_view password);
    std::expected<void, Error> disable(Store& store, std::string_view name);
    // The registration page: the name and password rules and the login throttle.
    std::expected<void, Refusal> registerUser(Store& store, std::string_view name,
                                              std::string_view password, std::string_view address);

    std::string hashDigest(std::string_view digest) const;

  private:
    std::expected<bool, Error> throttled(Store& store, std::string_view address);

    AccountSettings m_settings;
    Clock m_clock;
};

// MD5 of `text` as 32 lower-case hex digits, as the client sends a password.
std::string passwordDigest(std::string_view text);
// The check of an imported account's earlier record: PBKDF2-HMAC-SHA256 over the digest.
bool legacyMatches(const Account& account, std::string_view digest);

// The account name rule of the registration page: 1 to 32 characters, no control characters.
std::expected<void, std::string> checkAccountName(std::string_view name);

}  // namespace veltro::catalogue
