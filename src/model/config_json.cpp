/*
 * Maps Config to and from its JSON text through one key table, which keeps encodeConfig and
 * decodeConfig in step. Reading parses the text before it touches the record, then sets the fields
 * one member at a time.
 */
#include "model/config_json.h"

#include <concepts>
#include <type_traits>

#include "model/json_string.h"
#include "model/json_value.h"
#include "model/key_matching.h"

namespace veltro {
namespace {

// One list of fields for both ways: writing reads a const record, reading fills a mutable one.
template <typename Record, typename Visit>
requires std::same_as<std::remove_const_t<Record>, Config>
void forEachField(Record& c, Visit&& visit) {
    // Files already written depend on these keys: decodeConfig skips a key that matches none, so
    // renaming one loses its stored value.
    visit("user_name", c.UserName);
    visit("token", c.Token);
    visit("local_exe_path", c.LocalEXEPath);
    visit("server", c.Server);
}

}  // namespace

void appendConfigString(std::string& out, std::string_view text) {
    appendJsonString(out, text, HtmlChars::Escaped);
}

std::string encodeConfig(const Config& config) {
    std::string out = "{";
    bool first = true;
    forEachField(config, [&](std::string_view key, const std::string& value) {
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
        // Skipped before matching, so in {"token":"a","token":null} the second member does not
        // clear the first.
        if (value.kind != JsonValue::Kind::String) continue;
        applyToMatchingField(
            key, [&](auto&& visit) { forEachField(config, visit); },
            [&](std::string& field) { field = value.text; });
    }
}

}  // namespace veltro
