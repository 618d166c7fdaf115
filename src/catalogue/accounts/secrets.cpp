/*
 * Wraps libsodium's random, hashing and comparison calls, with results as lower-case hex.
 */
#include "catalogue/accounts/secrets.h"

#include <sodium.h>

#include <vector>

namespace veltro::catalogue {

bool secretsReady() {
    // The static runs sodium_init once, even with several threads; it returns 1 when already
    // initialised, hence >= 0.
    static const bool ready = sodium_init() >= 0;
    return ready;
}

std::string toHex(std::string_view bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (char raw : bytes) {
        // Where char is signed, a byte such as 0xff would otherwise give a negative index.
        const auto byte = static_cast<unsigned char>(raw);
        out.push_back(kDigits[byte >> 4]);
        out.push_back(kDigits[byte & 0x0f]);
    }
    return out;
}

std::string randomHex(std::size_t n) {
    secretsReady();
    std::vector<unsigned char> bytes(n);
    randombytes_buf(bytes.data(), n);
    return toHex(std::string_view(reinterpret_cast<const char*>(bytes.data()), n));
}

std::string sha256Hex(std::string_view bytes) {
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    return toHex(std::string_view(reinterpret_cast<const char*>(digest), sizeof digest));
}

bool sameSecret(std::string_view a, std::string_view b) {
    // The sizes are compared first because sodium_memcmp reads the same number of bytes from both.
    return a.size() == b.size() && sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace veltro::catalogue
