/*
 * Checks logins against salted PBKDF2 digests and hands out random tokens. A password passes
 * through two hashes: MD5 hex first, which is the form a client sends, then PBKDF2 with the user's
 * salt and iteration count. makeUser performs both steps, while login performs the second one and
 * compares. Tokens are kept in a set under a mutex; the user list is not changed after
 * construction and is read without it.
 */
#include "accounts.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include "link_signer.h"

namespace veltro::catalogue {
namespace {

// Odd length or a non-hex character gives an empty string, not a partial one. For example "4a"
// becomes 4 * 16 + 10 = 74, a single byte.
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
        int high = nibble(hex[i]);
        int low = nibble(hex[i + 1]);
        if (high < 0 || low < 0) return {};
        out.push_back(static_cast<char>(high * 16 + low));
    }
    return out;
}

// An empty result means failure, including an iteration count of zero or less; callers have to
// test for it.
std::string pbkdf2Hex(std::string_view secret, std::string_view saltHex, int iterations) {
    const std::string salt = fromHex(saltHex);
    unsigned char out[32];
    if (iterations <= 0 || PKCS5_PBKDF2_HMAC(secret.data(), static_cast<int>(secret.size()),
                                             reinterpret_cast<const unsigned char*>(salt.data()),
                                             static_cast<int>(salt.size()), iterations,
                                             EVP_sha256(), sizeof out, out) != 1) {
        return {};
    }
    return toHex(std::string_view(reinterpret_cast<const char*>(out), sizeof out));
}

}  // namespace

std::string md5Hex(std::string_view text) {
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(text.data(), text.size(), out, &length, EVP_md5(), nullptr);
    return toHex(std::string_view(reinterpret_cast<const char*>(out), length));
}

User makeUser(std::string name, std::string_view password, int iterations) {
    User user;
    user.name = std::move(name);
    user.salt = randomHex(16);
    user.iterations = iterations;
    user.digest = pbkdf2Hex(md5Hex(password), user.salt, iterations);
    return user;
}

Accounts::Accounts(std::vector<User> users) : m_users(std::move(users)) {}

std::expected<std::string, Error> Accounts::login(std::string_view userName,
                                                  std::string_view digest) {
    const Error refused("用户名或密码错误");
    for (const auto& user : m_users) {
        if (user.name != userName) continue;
        const std::string hash = pbkdf2Hex(digest, user.salt, user.iterations);
        // Without the empty check, a failed hash would equal an empty stored digest and let the
        // login through. The sizes must match first because CRYPTO_memcmp reads the same length
        // from both sides; its running time does not depend on where they differ.
        if (hash.empty() || hash.size() != user.digest.size() ||
            CRYPTO_memcmp(hash.data(), user.digest.data(), hash.size()) != 0) {
            return std::unexpected(refused);
        }
        std::string token = randomHex(32);
        // Taken after the slow hashing, so concurrent logins wait for each other just during the
        // insert.
        std::lock_guard lock(m_mutex);
        m_tokens.insert(token);
        return token;
    }
    return std::unexpected(refused);
}

bool Accounts::knowsToken(std::string_view token) const {
    std::lock_guard lock(m_mutex);
    return !token.empty() && m_tokens.contains(token);
}

}  // namespace veltro::catalogue
