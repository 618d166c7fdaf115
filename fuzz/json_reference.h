#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fuzz_support.h"

namespace veltro::fuzz {

// A small JSON reader of our own, written from the reading rules rather than from the
// program's parser, for the targets to compare against: RFC 8259 syntax, a UTF-8 byte
// order mark skipped at the start, containers nested at most 1000 deep, every member
// kept in document order, each byte that is not valid UTF-8 read as U+FFFD inside a
// string (and a syntax error outside one), a number beyond the range of a double refused.
struct RefJson {
    enum class Kind { Null, Boolean, Whole, Real, String, Array, Object };

    Kind kind = Kind::Null;
    bool boolean = false;
    bool negative = false;  // Kind::Whole: a leading "-"
    UWide magnitude = 0;    // Kind::Whole: capped just above 2^64
    std::string text;
    std::vector<RefJson> items;
    std::vector<std::pair<std::string, RefJson>> members;

    RefJson() = default;  // declared for clang with libstdc++, as JsonValue's

    // Whether a whole number lies in [min, max].
    bool fits(std::int64_t min, std::int64_t max) const;
};

enum class RefTrailing { Rejected, Ignored };

// The value, or nothing for a malformed text. With RefTrailing::Ignored only the first
// value counts and what follows it is not looked at.
std::optional<RefJson> parseRefJson(std::string_view text, RefTrailing trailing);

}  // namespace veltro::fuzz
