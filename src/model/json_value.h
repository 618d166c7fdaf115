#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"

namespace veltro {

// A parsed JSON value that keeps what the decoding rules look at and a plain JSON
// library drops: every member of an object in document order, duplicates included,
// and whether a number was written with a fraction or an exponent.
struct JsonValue {
    enum class Kind { Null, Boolean, Integer, Unsigned, WideInteger, Float, String, Array, Object };

    Kind kind = Kind::Null;
    bool boolean = false;
    std::int64_t integer = 0;           // Kind::Integer: a negative whole number
    std::uint64_t unsignedInteger = 0;  // Kind::Unsigned: a non-negative whole number
    // Kind::WideInteger: a whole number too wide for 64 bits, approximately;
    // Kind::Float: a number written with a fraction or an exponent.
    double real = 0;
    std::string text;                                        // Kind::String
    std::vector<JsonValue> items;                            // Kind::Array
    std::vector<std::pair<std::string, JsonValue>> members;  // Kind::Object

    // Declared, so that clang does not ask whether the type is default-constructible
    // while its own member pair is still incomplete (clang with libstdc++ rejects that).
    JsonValue() = default;
};

enum class TrailingText { Rejected, Ignored };

// Parses one JSON value. With TrailingText::Ignored, anything after the first complete
// value is left unread. A byte that is not UTF-8 reads as U+FFFD inside a string. A
// malformed text yields an error and no value.
std::expected<JsonValue, Error> parseJson(std::string_view text,
                                          TrailingText trailing = TrailingText::Rejected);

// "null", "a string", "a number", ... for error messages.
std::string_view describeKind(JsonValue::Kind kind);

}  // namespace veltro
