/*
 * Checks the whole text before converting it, so the loop meets only digits; empty text, a lone
 * sign, a stray character or an overflow gives no value.
 */
#include "util/decimal.h"

#include <climits>
#include <cstdint>

namespace veltro {

std::optional<std::int64_t> parseDecimal(std::string_view s) {
    const bool negative = !s.empty() && s.front() == '-';
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) s.remove_prefix(1);
    if (s.empty() || s.find_first_not_of("0123456789") != std::string_view::npos)
        return std::nullopt;
    // Accumulate the magnitude unsigned, so that the most negative value still fits.
    const std::uint64_t limit =
        negative ? std::uint64_t{1} << 63 : static_cast<std::uint64_t>(INT64_MAX);
    std::uint64_t magnitude = 0;
    for (const char c : s) {
        const auto digit = static_cast<std::uint64_t>(c - '0');
        // Tested before multiplying, so nothing wraps: at 922337203685477580 a positive number
        // still takes a 7, but an 8 lowers the bound to 922337203685477579 and is refused.
        if (magnitude > (limit - digit) / 10) return std::nullopt;
        magnitude = magnitude * 10 + digit;
    }
    if (!negative) return static_cast<std::int64_t>(magnitude);
    // A magnitude of 2^63 has no positive int64_t to negate.
    return magnitude == limit ? INT64_MIN : -static_cast<std::int64_t>(magnitude);
}

}  // namespace veltro
