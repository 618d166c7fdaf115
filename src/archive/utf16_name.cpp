/*
 * Converts names between UTF-8 and UTF-16, splitting code points above U+FFFF into surrogate pairs
 * and joining them again. Bad input is refused on the way to UTF-16 but replaced on the way back.
 */
#include "archive/utf16_name.h"

#include "base/unicode_text.h"

namespace veltro::archive {

std::optional<std::u16string> toUtf16(std::string_view utf8) {
    std::u16string out;
    // Enough for any input, as no UTF-8 sequence yields more units than it has bytes.
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        const unicode::Decoded d = unicode::decodeUtf8(utf8, i);
        // 0 ends a name in the tree, so no name can hold it.
        if (!d.valid || d.codePoint == 0) return std::nullopt;
        char32_t cp = d.codePoint;
        if (cp >= 0x10000) {
            // U+1F600 leaves 0xF600, whose upper ten bits give 0xD83D and lower ten 0xDE00.
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
        i += d.length;
    }
    return out;
}

std::string toUtf8(std::u16string_view utf16) {
    std::string out;
    out.reserve(utf16.size());
    for (std::size_t i = 0; i < utf16.size(); ++i) {
        char32_t cp = utf16[i];
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 &&
            utf16[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (utf16[i + 1] - 0xDC00);
            // Skips the low surrogate just consumed with its partner.
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = 0xFFFD;
        }
        unicode::appendUtf8(out, cp);
    }
    return out;
}

}  // namespace veltro::archive
