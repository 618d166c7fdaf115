/*
 * Copies text one character at a time into a form that can stand in HTML content and in attribute
 * values quoted either way.
 */
#include "catalogue/site/html_text.h"

namespace veltro::catalogue {

std::string escapeHtml(std::string_view text) {
    std::string out;
    // Only a lower bound: `&` alone grows from one byte to five.
    out.reserve(text.size());
    for (char ch : text) {
        switch (ch) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&#39;";
                break;
            default:
                out += ch;
        }
    }
    return out;
}

}  // namespace veltro::catalogue
