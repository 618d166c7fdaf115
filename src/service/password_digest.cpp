/*
 * Hashes the password with a single EVP_Digest call and spells out the bytes in hex, high four
 * bits first, so that 0x0A becomes "0a" and the 16 bytes of MD5 become 32 digits.
 */
#include "service/password_digest.h"

#include <openssl/evp.h>

namespace veltro {

std::expected<std::string, Error> passwordDigest(std::string_view password) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(password.data(), password.size(), digest, &length, EVP_md5(), nullptr) != 1) {
        return std::unexpected(Error("MD5 digest unavailable"));
    }
    static constexpr char kHex[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(2 * length);
    for (unsigned int i = 0; i < length; ++i) {
        hex += kHex[digest[i] >> 4];
        hex += kHex[digest[i] & 0xF];
    }
    return hex;
}

}  // namespace veltro
