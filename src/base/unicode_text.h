#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace veltro::unicode {

// One step of strict UTF-8 decoding: overlong forms, surrogates and values above
// U+10FFFF are invalid. An invalid sequence counts as one byte.
struct Decoded {
    char32_t codePoint;  // meaningful only when valid
    std::size_t length;  // bytes consumed, at least 1
    bool valid;
};
Decoded decodeUtf8(std::string_view text, std::size_t pos);
void appendUtf8(std::string& out, char32_t codePoint);

// The Unicode White_Space property.
bool isWhiteSpace(char32_t c);

// Removes white space from both ends; invalid UTF-8 bytes are never removed.
std::string_view trimSpace(std::string_view text);

// Per code point: the simple lower-case mapping / the simple case folding.
// Bytes that are not valid UTF-8 are copied as they are.
std::string toLower(std::string_view text);
std::string caseFold(std::string_view text);

}  // namespace veltro::unicode
