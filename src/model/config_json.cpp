#include "model/config_json.h"

#include "base/unicode_text.h"
#include "model/json_value.h"
#include "model/key_matching.h"

namespace veltro {
namespace {

template <typename Visit>
void forEachField(Config& c, Visit&& visit) {
    visit("user_name", c.UserName);
    visit("token", c.Token);
    visit("local_exe_path", c.LocalEXEPath);
    visit("server", c.Server);
}

void appendUnicodeEscape(std::string& out, char32_t c) {
    static constexpr char kHex[] = "0123456789abcdef";
    out += "\\u";
    for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(c >> shift) & 0xF];
}

}  // namespace

void appendConfigString(std::string& out, std::string_view text) {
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
                case '<':
                case '>':
                case '&':
                case 0x2028:
                case 0x2029:
                    appendUnicodeEscape(out, c);
                    break;
                default:
                    if (c < 0x20) {
                        appendUnicodeEscape(out, c);
                    } else {
                        out.append(text.substr(pos, d.length));
                    }
            }
        }
        pos += d.length;
    }
    out += '"';
}

std::string encodeConfig(const Config& config) {
    Config copy = config;
    std::string out = "{";
    bool first = true;
    forEachField(copy, [&](std::string_view key, const std::string& value) {
        if (!first) out += ',';
        first = false;
        appendConfigString(out, key);
        out += ':';
        appendConfigString(out, value);
    });
    out += '}';
    return out;
}

void decodeConfig(std::string_view text, Config& config) {
    auto root = parseJson(text, TrailingText::Ignored);
    if (!root || root->kind != JsonValue::Kind::Object) return;
    for (const auto& [key, value] : root->members) {
        if (value.kind != JsonValue::Kind::String) continue;
        applyToMatchingField(
            key, [&](auto&& visit) { forEachField(config, visit); },
            [&](std::string& field) { field = value.text; });
    }
}

}  // namespace veltro
