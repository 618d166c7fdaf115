#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace veltro::catalogue {

// Lower-case hex of `bytes`.
std::string toHex(std::string_view bytes);
// `n` bytes from the system's generator (libsodium), as lower-case hex.
std::string randomHex(std::size_t n);
// SHA-256 of `bytes` as lower-case hex.
std::string sha256Hex(std::string_view bytes);
// Equal contents, compared in time that does not depend on where they differ.
bool sameSecret(std::string_view a, std::string_view b);
// Makes libsodium ready; false if the system gives it no randomness.
bool secretsReady();

}  // namespace veltro::catalogue
