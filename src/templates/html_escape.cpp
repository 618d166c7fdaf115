/*
 * Escapes text for HTML by copying the stretches between special characters whole, and writes
 * numbers without a temporary string.
 */
#include "templates/html_escape.h"

#include <charconv>

namespace veltro::templates {

void appendEscaped(std::string& out, std::string_view text) {
    // Start of the stretch not yet copied. For "a<b" the loop appends "a" and "&lt;" and sets this
    // to 2; the last append adds "b".
    std::size_t plain = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        std::string_view entity;
        switch (text[i]) {
            case '&':
                entity = "&amp;";
                break;
            case '<':
                entity = "&lt;";
                break;
            case '>':
                entity = "&gt;";
                break;
            case '"':
                entity = "&quot;";
                break;
            case '\'':
                entity = "&#39;";
                break;
            default:
                continue;
        }
        out.append(text, plain, i - plain);
        out += entity;
        plain = i + 1;
    }
    out.append(text, plain);
}

std::string htmlEscape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    appendEscaped(out, text);
    return out;
}

void appendDecimal(std::string& out, std::int64_t value) {
    // The longest value has a sign and 19 digits, so to_chars cannot run out of room.
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
}

}  // namespace veltro::templates
