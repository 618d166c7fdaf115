#include "model/button.h"

#include <string_view>

#include "base/unicode_text.h"

namespace veltro {
namespace {

constexpr char kHex[] = "0123456789abcdef";

void appendJsonString(std::string& out, std::string_view text) {
    out += '"';
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c >= 0x80) {
            // JSON text is UTF-8: a stray byte would make the whole array unreadable.
            const unicode::Decoded d = unicode::decodeUtf8(text, i);
            if (d.valid)
                out.append(text, i, d.length);
            else
                out += "\\ufffd";
            i += d.length;
            continue;
        }
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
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
                if (c < 0x20) {
                    out += "\\u00";
                    out += kHex[c >> 4];
                    out += kHex[c & 0xf];
                } else {
                    out += static_cast<char>(c);
                }
        }
        ++i;
    }
    out += '"';
}

}  // namespace

std::string buttonsJson(std::span<const Button> buttons) {
    if (buttons.empty()) return {};
    std::string out = "[";
    for (const Button& button : buttons) {
        if (out.size() > 1) out += ',';
        out += "{\"id\":";
        appendJsonString(out, button.Id);
        out += ",\"text\":";
        appendJsonString(out, button.Text);
        out += '}';
    }
    out += ']';
    return out;
}

}  // namespace veltro
