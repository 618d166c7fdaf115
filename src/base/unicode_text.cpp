/*
 * Decodes and encodes UTF-8 and builds trimming and case mapping on top. The loops step by the
 * length decodeUtf8 returns, which is at least 1 even for invalid input, so they reach the end.
 * Invalid bytes are passed through by the mappings and count as text when trimming.
 */
#include "base/unicode_text.h"

#include <algorithm>
#include <span>

#include "base/unicode_tables.h"

namespace veltro::unicode {
namespace {

std::uint8_t byteAt(std::string_view text, std::size_t i) {
    return static_cast<std::uint8_t>(text[i]);
}

// Finds the first row not below `c`; a code point without a row maps to itself.
char32_t lookUp(std::span<const CodePointMapping> table, char32_t c) {
    const auto it =
        std::lower_bound(table.begin(), table.end(), c,
                         [](const CodePointMapping& m, char32_t v) { return m.from < v; });
    return it != table.end() && it->from == c ? static_cast<char32_t>(it->to) : c;
}

std::string mapEach(std::string_view text, std::span<const CodePointMapping> table) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const Decoded d = decodeUtf8(text, i);
        if (!d.valid) {
            out.push_back(text[i]);
        } else if (d.codePoint < 0x80) {
            // ASCII letters are lowered here without a table search, for both mappings.
            const char c = text[i];
            out.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
        } else {
            appendUtf8(out, lookUp(table, d.codePoint));
        }
        i += d.length;
    }
    return out;
}

}  // namespace

// `pos` must be inside the text. A failure reports length 1, so the caller tries again at the very
// next byte.
Decoded decodeUtf8(std::string_view text, std::size_t pos) {
    const Decoded invalid{0, 1, false};
    const std::uint8_t b0 = byteAt(text, pos);
    if (b0 < 0x80) return {b0, 1, true};
    std::size_t length;
    char32_t c;
    char32_t minimum;
    // 0xC0 and 0xC1 are left out because they could only start overlong forms of ASCII.
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        length = 2, c = b0 & 0x1Fu, minimum = 0x80;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        length = 3, c = b0 & 0x0Fu, minimum = 0x800;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        length = 4, c = b0 & 0x07u, minimum = 0x10000;
    } else {
        return invalid;
    }
    if (pos + length > text.size()) return invalid;
    for (std::size_t k = 1; k < length; ++k) {
        const std::uint8_t b = byteAt(text, pos + k);
        if ((b & 0xC0u) != 0x80u) return invalid;
        // Each following byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
        c = (c << 6) | (b & 0x3Fu);
    }
    // `minimum` rejects code points written longer than needed, such as E0 80 80. Surrogates and
    // values above U+10FFFF are not valid in UTF-8 either.
    if (c < minimum || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return invalid;
    return {c, length, true};
}

// The inverse of decodeUtf8 for valid code points: 0x20AC gives E2 82 AC. The range is not
// checked, so surrogates must be replaced beforehand, as toUtf8 does.
void appendUtf8(std::string& out, char32_t c) {
    auto put = [&out](char32_t v) {
        out.push_back(static_cast<char>(static_cast<std::uint8_t>(v)));
    };
    if (c < 0x80) {
        put(c);
    } else if (c < 0x800) {
        put(0xC0 | (c >> 6));
        put(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        put(0xE0 | (c >> 12));
        put(0x80 | ((c >> 6) & 0x3F));
        put(0x80 | (c & 0x3F));
    } else {
        put(0xF0 | (c >> 18));
        put(0x80 | ((c >> 12) & 0x3F));
        put(0x80 | ((c >> 6) & 0x3F));
        put(0x80 | (c & 0x3F));
    }
}

bool isWhiteSpace(char32_t c) {
    switch (c) {
        case 0x09:
        case 0x0A:
        case 0x0B:
        case 0x0C:
        case 0x0D:
        case 0x20:
        case 0x85:
        case 0xA0:
        case 0x1680:
        case 0x2028:
        case 0x2029:
        case 0x202F:
        case 0x205F:
        case 0x3000:
            return true;
        default:
            return c >= 0x2000 && c <= 0x200A;
    }
}

// The result is a view into `text`, empty when there is only white space.
std::string_view trimSpace(std::string_view text) {
    std::size_t begin = 0;
    while (begin < text.size()) {
        const Decoded d = decodeUtf8(text, begin);
        if (!d.valid || !isWhiteSpace(d.codePoint)) break;
        begin += d.length;
    }
    std::size_t end = begin;
    // Scans forward and remembers the end of the last character that is not white space, so inner
    // spaces stay. For " a b " `begin` is 1 and `end` finishes at 4, giving "a b".
    for (std::size_t i = begin; i < text.size();) {
        const Decoded d = decodeUtf8(text, i);
        i += d.length;
        if (!d.valid || !isWhiteSpace(d.codePoint)) end = i;
    }
    return text.substr(begin, end - begin);
}

std::string toLower(std::string_view text) {
    return mapEach(text, std::span(kSimpleLowercase, kSimpleLowercaseSize));
}

std::string caseFold(std::string_view text) {
    return mapEach(text, std::span(kSimpleCaseFolding, kSimpleCaseFoldingSize));
}

}  // namespace veltro::unicode
