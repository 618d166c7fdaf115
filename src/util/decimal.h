#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace veltro {

// Reads a decimal integer: an optional sign, one or more ASCII digits, within 64 bits.
std::optional<std::int64_t> parseDecimal(std::string_view text);

}  // namespace veltro
