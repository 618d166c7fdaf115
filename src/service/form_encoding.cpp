/*
 * Builds a form body from name/value pairs: encodeForm sorts its own copy of the fields by name
 * and puts both halves of a pair through formEscape, so an "&" or "=" inside the data cannot be
 * taken for a separator.
 */
#include "service/form_encoding.h"

#include <algorithm>

namespace veltro {

std::string formEscape(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (const char ch : text) {
        // Unsigned, because a negative char would index kHex out of range; 0xE5 gives the digits
        // 14 and 5, so "%E5".
        const auto byte = static_cast<unsigned char>(ch);
        const bool kept = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                          (byte >= '0' && byte <= '9') || byte == '-' || byte == '_' ||
                          byte == '.' || byte == '~';
        if (kept) {
            out += ch;
        } else if (byte == ' ') {
            out += '+';
        } else {
            out += '%';
            out += kHex[byte >> 4];
            out += kHex[byte & 0xF];
        }
    }
    return out;
}

std::string encodeForm(FormFields fields) {
    // std::string's operator< compares as unsigned bytes (char_traits<char>::lt).
    std::ranges::stable_sort(fields, {}, &FormFields::value_type::first);
    std::string body;
    for (const auto& [name, value] : fields) {
        // The body is empty only before the first pair, as even an empty name and value add "=".
        if (!body.empty()) body += '&';
        body += formEscape(name);
        body += '=';
        body += formEscape(value);
    }
    return body;
}

}  // namespace veltro
