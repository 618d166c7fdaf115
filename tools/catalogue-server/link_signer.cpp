/*
 * Makes download links that expire, and checks them without storing anything per link. sign and
 * check both go through mac, so a link holds only while the key, the path and the expiry text are
 * the same on both sides. With a random key, links stop working when the process ends.
 */
#include "link_signer.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <charconv>
#include <random>
#include <vector>

namespace veltro::catalogue {

std::string toHex(std::string_view bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (char raw : bytes) {
        const auto byte = static_cast<unsigned char>(raw);
        out.push_back(kDigits[byte >> 4]);
        out.push_back(kDigits[byte & 0x0f]);
    }
    return out;
}

std::string randomHex(std::size_t n) {
    std::vector<unsigned char> bytes(n);
    // RAND_bytes reports success with 1 only, so any other result takes the fallback.
    if (RAND_bytes(bytes.data(), static_cast<int>(n)) != 1) {
        // The system generator is the fallback; a key or token must never be predictable.
        std::random_device device;
        for (auto& byte : bytes) byte = static_cast<unsigned char>(device());
    }
    return toHex(std::string_view(reinterpret_cast<const char*>(bytes.data()), n));
}

LinkSigner::LinkSigner(std::string key, std::int64_t ttlSeconds)
    : m_key(key.empty() ? randomKey() : std::move(key)), m_ttl(ttlSeconds) {}

std::string LinkSigner::randomKey() { return randomHex(32); }

// The expiry is hashed as text, not as a number, so "0600" and "600" give different signatures.
std::string LinkSigner::mac(std::string_view path, std::string_view expires) const {
    std::string message;
    message.append(path).append("\n").append(expires);
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    HMAC(EVP_sha256(), m_key.data(), static_cast<int>(m_key.size()),
         reinterpret_cast<const unsigned char*>(message.data()), message.size(), out, &length);
    return toHex(std::string_view(reinterpret_cast<const char*>(out), length));
}

std::string LinkSigner::sign(std::string_view url, std::string_view path, std::int64_t now) const {
    // The time must be in seconds, like the lifetime: now 1000 with a lifetime of 600 gives
    // "1600".
    const std::string expires = std::to_string(now + m_ttl);
    std::string link(url);
    link.append(link.find('?') == std::string::npos ? "?" : "&");
    link.append("expires=").append(expires).append("&signature=").append(mac(path, expires));
    return link;
}

LinkSigner::Verdict LinkSigner::check(std::string_view path, std::string_view expires,
                                      std::string_view signature, std::int64_t now) const {
    if (expires.empty() || signature.empty()) return Verdict::Missing;
    std::int64_t until = 0;
    auto [end, ec] = std::from_chars(expires.data(), expires.data() + expires.size(), until);
    // Rejects trailing characters and values beyond 64 bits.
    if (ec != std::errc() || end != expires.data() + expires.size()) return Verdict::Bad;
    const std::string expected = mac(path, expires);
    // The lengths must be compared first, because CRYPTO_memcmp reads expected.size() bytes from
    // both sides. It takes the same time wherever the first difference lies, so timing does not
    // reveal how much of a signature matched.
    if (signature.size() != expected.size() ||
        CRYPTO_memcmp(signature.data(), expected.data(), expected.size()) != 0) {
        return Verdict::Bad;
    }
    // Checked after the MAC, so an expiry moved forward by hand reads as a bad signature.
    if (now > until) return Verdict::Expired;
    return Verdict::Valid;
}

}  // namespace veltro::catalogue
