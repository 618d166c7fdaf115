/*
 * Checks logins and registrations against a Store, issues tokens and turns passwords into stored
 * hashes. A password passes two stages: passwordDigest makes the hex text a client would send, and
 * hashDigest makes the argon2id string that is kept; login is handed the digest and so skips the
 * first stage. Login and registration start with the per-address throttle and answer with a
 * Refusal, whose detail carries the store's error text, while the other operations return a plain
 * Error. The object itself holds just settings and a clock; the records live in the Store that
 * callers pass in.
 */
#include "catalogue/accounts/accounts.h"

#include <openssl/evp.h>
#include <sodium.h>

#include <chrono>

#include "base/unicode_text.h"
#include "catalogue/accounts/secrets.h"

namespace veltro::catalogue {
namespace {

constexpr const char* kWrongPassword = "用户名或密码错误";
constexpr const char* kThrottled = "登录尝试过多，请稍后再试";
constexpr const char* kServerFault = "服务器出错，请稍后再试";
// 64-bit on purpose: the default 30 days come to 2,592,000,000 ms, more than a signed 32-bit
// integer holds.
constexpr std::int64_t kDayMs = 24LL * 60 * 60 * 1000;

// Two digits make one byte, so "4f" gives 4 * 16 + 15 = 79. An odd length or a character that is
// no hex digit gives an empty string, the same result as empty input.
std::string fromHex(std::string_view hex) {
    auto nibble = [](char ch) -> int {
        if (ch >= '0' && ch <= '9') return ch - '0';
        if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
        if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
        return -1;
    };
    std::string out;
    if (hex.size() % 2 != 0) return out;
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        const int high = nibble(hex[i]);
        const int low = nibble(hex[i + 1]);
        if (high < 0 || low < 0) return {};
        out.push_back(static_cast<char>(high * 16 + low));
    }
    return out;
}

Refusal serverFault(const Error& error) { return {kServerFault, error.text()}; }

// Counts characters rather than bytes, so a three-byte Chinese character counts once and each
// invalid byte counts once too. The lower bound of 1 on the step keeps the loop moving.
std::size_t codePoints(std::string_view text) {
    std::size_t count = 0;
    for (std::size_t pos = 0; pos < text.size();) {
        pos += std::max<std::size_t>(1, unicode::decodeUtf8(text, pos).length);
        ++count;
    }
    return count;
}

}  // namespace

Clock systemClock() {
    return [] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::system_clock::now().time_since_epoch())
            .count();
    };
}

// The stored hash is made over this hex text, so its form must match the client's exactly;
// upper-case digits would give another hash and login would fail. MD5 yields 16 bytes, hence 32
// digits.
std::string passwordDigest(std::string_view text) {
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(text.data(), text.size(), out, &length, EVP_md5(), nullptr);
    return toHex(std::string_view(reinterpret_cast<const char*>(out), length));
}

// The hex text of the digest, not the bytes it stands for, is the PBKDF2 password. The result is
// compared as lower-case hex, so a record kept in upper case does not match.
bool legacyMatches(const Account& account, std::string_view digest) {
    const std::string salt = fromHex(account.legacySalt);
    unsigned char out[32];
    // Rejects a record before any costly work. The iteration bound limits the running time and
    // keeps the cast to int exact; 64 digits are the 32 bytes of one SHA-256 output.
    if (account.legacyIterations <= 0 || account.legacyIterations > 10'000'000 ||
        account.legacyDigest.size() != 64 ||
        PKCS5_PBKDF2_HMAC(digest.data(), static_cast<int>(digest.size()),
                          reinterpret_cast<const unsigned char*>(salt.data()),
                          static_cast<int>(salt.size()), static_cast<int>(account.legacyIterations),
                          EVP_sha256(), sizeof out, out) != 1) {
        return false;
    }
    return sameSecret(toHex(std::string_view(reinterpret_cast<const char*>(out), sizeof out)),
                      account.legacyDigest);
}

std::expected<void, std::string> checkAccountName(std::string_view name) {
    if (name.empty()) return std::unexpected("用户名不能为空");
    // Runs before the validity check below, so 33 stray bytes are reported as too long, not as bad
    // UTF-8. A name of 32 Chinese characters passes although it takes 96 bytes.
    if (codePoints(name) > 32) return std::unexpected("用户名不能超过 32 个字符");
    for (std::size_t pos = 0; pos < name.size();) {
        const auto decoded = unicode::decodeUtf8(name, pos);
        if (!decoded.valid) return std::unexpected("用户名不是有效的 UTF-8 文本");
        const char32_t c = decoded.codePoint;
        // Covers U+0000 to U+001F and U+007F to U+009F; U+00A0 is the first code point accepted
        // again.
        if (c < 0x20 || (c >= 0x7f && c < 0xa0)) return std::unexpected("用户名不能含控制字符");
        pos += decoded.length;
    }
    return {};
}

Accounts::Accounts(AccountSettings settings, Clock clock)
    : m_settings(settings), m_clock(std::move(clock)) {
    // libsodium has to be initialised before the argon2id calls, and hashDigest and login do not
    // do that themselves.
    secretsReady();
}

// The string returned carries its own salt and cost parameters, so verification needs no settings,
// and a change of cost affects new hashes while old ones still verify. An empty string means
// hashing failed, for instance for lack of memory; callers must test for it before storing.
std::string Accounts::hashDigest(std::string_view digest) const {
    const bool moderate = m_settings.cost == HashCost::Moderate;
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(
            out, digest.data(), digest.size(),
            moderate ? crypto_pwhash_OPSLIMIT_MODERATE : crypto_pwhash_OPSLIMIT_INTERACTIVE,
            moderate ? crypto_pwhash_MEMLIMIT_MODERATE : crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0) {
        return {};
    }
    return out;
}

// With the default settings, ten failures counted in the last 15 minutes block the address. A
// store error is passed on instead of being read as "not blocked", so both callers stop on it.
std::expected<bool, Error> Accounts::throttled(Store& store, std::string_view address) {
    const std::int64_t now = m_clock();
    auto failures = store.loginFailuresSince(address, now - m_settings.throttleWindowMs);
    if (!failures) return std::unexpected(failures.error());
    return *failures >= m_settings.throttleFailures;
}

std::expected<std::string, Refusal> Accounts::login(Store& store, std::string_view name,
                                                    std::string_view digest,
                                                    std::string_view address) {
    auto blocked = throttled(store, address);
    if (!blocked) return std::unexpected(serverFault(blocked.error()));
    if (*blocked) return std::unexpected(Refusal{kThrottled, ""});

    auto account = store.accountByName(name);
    if (!account) return std::unexpected(serverFault(account.error()));
    bool good = false;
    bool rehash = false;
    // An unknown name, a disabled account and a wrong digest all leave `good` false, so they end
    // in the same message and each is recorded as a failure.
    if (*account && !(*account)->disabled) {
        const Account& a = **account;
        // The earlier record is consulted only while no argon2id hash exists. Once a login has set
        // one, legacyMatches is no longer reached for that account.
        if (!a.passwordHash.empty()) {
            const std::string hash = a.passwordHash;  // libsodium wants it NUL-terminated
            good = crypto_pwhash_str_verify(hash.c_str(), digest.data(), digest.size()) == 0;
        } else if (legacyMatches(a, digest)) {
            good = true;
            rehash = true;
        }
    }
    const std::int64_t now = m_clock();
    if (!good) {
        // The failure must be on record before the answer goes out; if it cannot be stored, the
        // caller gets the server fault message instead.
        if (auto kept = store.recordLoginFailure(address, now); !kept) {
            return std::unexpected(serverFault(kept.error()));
        }
        return std::unexpected(Refusal{kWrongPassword, ""});
    }

    // The plain token exists here and in the return value; the store receives its SHA-256. It is
    // returned only after the transaction has succeeded.
    const std::string token = randomHex(32);
    // `good` implies that the account was found, so the lambda may dereference it. The replacement
    // hash and the token are written in one transaction, and a hashing error ends it before either
    // write.
    auto done = store.inTransaction([&]() -> std::expected<void, Error> {
        if (rehash) {
            const std::string hash = hashDigest(digest);
            if (hash.empty()) return std::unexpected(Error("argon2id hashing failed"));
            if (auto set = store.setPasswordHash((*account)->id, hash, false); !set) return set;
        }
        return store.addToken(sha256Hex(token), (*account)->id,
                              now + m_settings.tokenDays * kDayMs);
    });
    if (!done) return std::unexpected(serverFault(done.error()));
    // Old failures are of no further use; dropping them keeps the table small.
    store.forgetLoginFailuresBefore(now - m_settings.throttleWindowMs);
    return token;
}

std::expected<bool, Error> Accounts::tokenValid(Store& store, std::string_view token) {
    // An empty token is answered without asking the store; others are looked up by hash, since
    // that is the form login saved.
    if (token.empty()) return false;
    auto account = store.tokenAccount(sha256Hex(token), m_clock());
    if (!account) return std::unexpected(account.error());
    return account->has_value();
}

std::expected<void, Error> Accounts::addUser(Store& store, std::string_view name,
                                             std::string_view password) {
    // Repeated from registerUser because addUser can be called directly. The minimum password
    // length is not checked here.
    if (auto ok = checkAccountName(name); !ok) return std::unexpected(Error(ok.error()));
    Account account;
    account.name = std::string(name);
    account.passwordHash = hashDigest(passwordDigest(password));
    account.created = m_clock();
    if (account.passwordHash.empty()) return std::unexpected(Error("argon2id hashing failed"));
    auto added = store.addAccount(account);
    if (!added) return std::unexpected(added.error());
    return {};
}

std::expected<void, Error> Accounts::setPassword(Store& store, std::string_view name,
                                                 std::string_view password) {
    auto account = store.accountByName(name);
    if (!account) return std::unexpected(account.error());
    if (!*account) return std::unexpected(Error("no user " + std::string(name)));
    // After this the account has an argon2id hash, so login stops using any imported record of the
    // old password.
    const std::string hash = hashDigest(passwordDigest(password));
    if (hash.empty()) return std::unexpected(Error("argon2id hashing failed"));
    return store.setPasswordHash((*account)->id, hash, true);
}

std::expected<void, Error> Accounts::disable(Store& store, std::string_view name) {
    auto account = store.accountByName(name);
    if (!account) return std::unexpected(account.error());
    if (!*account) return std::unexpected(Error("no user " + std::string(name)));
    return store.disableAccount((*account)->id);
}

std::expected<void, Refusal> Accounts::registerUser(Store& store, std::string_view name,
                                                    std::string_view password,
                                                    std::string_view address) {
    // The throttle comes first, so a blocked address learns nothing about the name, not even
    // whether it is well formed.
    auto blocked = throttled(store, address);
    if (!blocked) return std::unexpected(serverFault(blocked.error()));
    if (*blocked) return std::unexpected(Refusal{kThrottled, ""});
    if (auto ok = checkAccountName(name); !ok) return std::unexpected(Refusal{ok.error(), ""});
    // Counted in characters: eight Chinese characters are enough, and so are eight ASCII letters.
    if (codePoints(password) < 8) return std::unexpected(Refusal{"密码至少需要 8 个字符", ""});
    auto existing = store.accountByName(name);
    if (!existing) return std::unexpected(serverFault(existing.error()));
    if (*existing) {
        // A taken name counts as a failure, so the page cannot be used to list accounts fast.
        store.recordLoginFailure(address, m_clock());
        return std::unexpected(Refusal{"用户名已被使用", ""});
    }
    // The name has already passed its check, so what fails here is hashing or the store, and the
    // user sees the general server message.
    if (auto added = addUser(store, name, password); !added) {
        return std::unexpected(serverFault(added.error()));
    }
    return {};
}

}  // namespace veltro::catalogue
