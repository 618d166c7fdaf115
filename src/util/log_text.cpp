/*
 * Rewrites a message so that it stays on one log line. escapeControls walks it once, copies
 * printable ASCII straight across and passes every other character, decoded, to appendEscaped,
 * which writes an escape or the original bytes.
 */
#include "util/log_text.h"

#include <fmt/format.h>

#include "base/unicode_text.h"

namespace veltro::log {
namespace {

bool isPlain(unsigned char byte) { return byte >= 0x20 && byte < 0x7F; }

void appendEscaped(std::string& out, std::string_view text, std::size_t pos,
                   const unicode::Decoded& d) {
    const auto byte = static_cast<unsigned char>(text[pos]);
    // Writes a single byte, so it counts on invalid input being reported one byte at a time.
    if (!d.valid) {
        fmt::format_to(std::back_inserter(out), "\\x{:02x}", byte);
    } else if (d.codePoint == '\n') {
        out += "\\n";
    } else if (d.codePoint == '\r') {
        out += "\\r";
    } else if (d.codePoint == '\t') {
        out += "\\t";
    } else if (d.codePoint < 0x20 || d.codePoint == 0x7F) {
        // Code points below 0x80 are one byte long in UTF-8, so `byte` is the whole character: ESC
        // gives \x1b.
        fmt::format_to(std::back_inserter(out), "\\x{:02x}", byte);
    } else if ((d.codePoint >= 0x80 && d.codePoint <= 0x9F) || d.codePoint == 0x2028 ||
               d.codePoint == 0x2029) {
        fmt::format_to(std::back_inserter(out), "\\u{:04x}", static_cast<unsigned>(d.codePoint));
    } else {
        out.append(text.substr(pos, d.length));
    }
}

}  // namespace

std::string escapeControls(std::string_view message) {
    std::string out;
    out.reserve(message.size());
    for (std::size_t pos = 0; pos < message.size();) {
        // Most messages are printable ASCII: copy those bytes without decoding.
        if (isPlain(static_cast<unsigned char>(message[pos]))) {
            out += message[pos++];
            continue;
        }
        const auto d = unicode::decodeUtf8(message, pos);
        appendEscaped(out, message, pos, d);
        pos += d.length;
    }
    return out;
}

}  // namespace veltro::log
