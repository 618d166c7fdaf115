#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "base/error.h"

namespace veltro {

// The MD5 digest of the bytes of `password` as 32 lower-case hexadecimal digits: the
// form in which a password is sent to the service. Fails only when the crypto library
// refuses MD5 (a FIPS-only build).
std::expected<std::string, Error> passwordDigest(std::string_view password);

}  // namespace veltro
