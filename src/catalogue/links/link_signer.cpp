/*
 * Makes and checks expiring links. sign() and check() both go through mac(), so the two sides
 * agree only while they pass the same path and expiry text.
 */
#include "catalogue/links/link_signer.h"

#include <sodium.h>

#include <charconv>

#include "catalogue/accounts/secrets.h"

namespace veltro::catalogue {

LinkSigner::LinkSigner(std::string key, std::int64_t ttlSeconds)
    : m_key(std::move(key)), m_ttl(ttlSeconds) {}

std::expected<std::string, Error> LinkSigner::keyFrom(Store& store) {
    return store.settingOrPut("link_signing_key", randomHex(32));
}

std::string LinkSigner::mac(std::string_view path, std::string_view expires) const {
    std::string message;
    // The newline keeps the two parts apart. Without it "/a1" with "23" and "/a" with "123" would
    // give the same message.
    message.append(path).append("\n").append(expires);
    unsigned char out[crypto_auth_hmacsha256_BYTES];
    crypto_auth_hmacsha256_state state;
    // The multi-part form takes a key of any length, and the key's text is used as it stands,
    // without decoding hex.
    crypto_auth_hmacsha256_init(&state, reinterpret_cast<const unsigned char*>(m_key.data()),
                                m_key.size());
    crypto_auth_hmacsha256_update(&state, reinterpret_cast<const unsigned char*>(message.data()),
                                  message.size());
    crypto_auth_hmacsha256_final(&state, out);
    return toHex(std::string_view(reinterpret_cast<const char*>(out), sizeof out));
}

std::string LinkSigner::sign(std::string_view url, std::string_view path, std::int64_t now) const {
    // With `now` 1000 and a lifetime of 600 the link carries expires=1600, and check() accepts it
    // up to and including 1600.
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
    // The whole text must be one number that fits 64 bits; "1600x" and an overflowing value are
    // both Bad.
    if (ec != std::errc() || end != expires.data() + expires.size()) return Verdict::Bad;
    if (!sameSecret(signature, mac(path, expires))) return Verdict::Bad;
    // Checked after the MAC, so an expiry moved forward by hand reads as a bad signature.
    if (now > until) return Verdict::Expired;
    return Verdict::Valid;
}

}  // namespace veltro::catalogue
