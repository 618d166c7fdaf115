#include "model/json_string.h"

#include "base/unicode_text.h"

namespace veltro {
namespace {

void appendUnicodeEscape(std::string& out, char32_t c) {
    static constexpr char kHex[] = "0123456789abcdef";
    out += "\\u";
    for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(c >> shift) & 0xF];
}

bool isHtmlChar(char32_t c) {
    return c == '<' || c == '>' || c == '&' || c == 0x2028 || c == 0x2029;
}

}  // namespace

void appendJsonString(std::string& out, std::string_view text, HtmlChars html) {
    out += '"';
    std::size_t pos = 0;
    while (pos < text.size()) {
        const auto d = unicode::decodeUtf8(text, pos);
        if (!d.valid) {
            appendUnicodeEscape(out, 0xFFFD);
        } else {
            switch (const char32_t c = d.codePoint) {
                case '"':
                    out += "\\\"";
                    break;
                case '\\':
                    out += "\\\\";
                    break;
                case '\n':
                    out += "\\n";
                    break;
                case '\r':
                    out += "\\r";
                    break;
                case '\t':
                    out += "\\t";
                    break;
                default:
                    if (c < 0x20 || (html == HtmlChars::Escaped && isHtmlChar(c)))
                        appendUnicodeEscape(out, c);
                    else
                        out.append(text.substr(pos, d.length));
            }
        }
        pos += d.length;
    }
    out += '"';
}

}  // namespace veltro
