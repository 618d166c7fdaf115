#include "model/json_value.h"

#include <nlohmann/json.hpp>

#include <optional>

#include "base/unicode_text.h"

namespace veltro {
namespace {

// Deep enough for any answer; keeps a hostile body from exhausting the stack when the
// tree is torn down.
constexpr std::size_t kMaxDepth = 1000;

class TreeBuilder : public nlohmann::json_sax<nlohmann::json> {
  public:
    bool null() override { return put(JsonValue{}); }
    bool boolean(bool value) override {
        JsonValue v;
        v.kind = JsonValue::Kind::Boolean;
        v.boolean = value;
        return put(std::move(v));
    }
    bool number_integer(number_integer_t value) override {
        JsonValue v;
        v.kind = JsonValue::Kind::Integer;
        v.integer = value;
        return put(std::move(v));
    }
    bool number_unsigned(number_unsigned_t value) override {
        JsonValue v;
        v.kind = JsonValue::Kind::Unsigned;
        v.unsignedInteger = value;
        return put(std::move(v));
    }
    bool number_float(number_float_t value, const string_t& written) override {
        JsonValue v;
        // The parser also hands over whole numbers that overflow 64 bits as floats.
        const bool whole = written.find_first_of(".eE") == string_t::npos;
        v.kind = whole ? JsonValue::Kind::WideInteger : JsonValue::Kind::Float;
        v.real = value;
        return put(std::move(v));
    }
    bool string(string_t& value) override {
        JsonValue v;
        v.kind = JsonValue::Kind::String;
        v.text = std::move(value);
        return put(std::move(v));
    }
    bool binary(binary_t&) override {
        return put(JsonValue{});
    }  // never produced by the text parser
    bool start_object(std::size_t) override { return open(JsonValue::Kind::Object); }
    bool key(string_t& value) override {
        m_pendingKeys.push_back(std::move(value));
        return true;
    }
    bool end_object() override { return close(); }
    bool start_array(std::size_t) override { return open(JsonValue::Kind::Array); }
    bool end_array() override { return close(); }
    bool parse_error(std::size_t, const std::string&,
                     const nlohmann::detail::exception& ex) override {
        std::string_view what = ex.what();
        // Drop the library's "[json.exception.parse_error.101] " tag.
        if (auto end = what.find("] "); what.starts_with("[json.exception") && end != what.npos) {
            what.remove_prefix(end + 2);
        }
        m_error = Error("invalid JSON: " + std::string(what));
        return false;
    }

    std::optional<Error>& error() { return m_error; }
    JsonValue takeRoot() { return std::move(m_root); }

  private:
    bool open(JsonValue::Kind kind) {
        if (m_open.size() >= kMaxDepth) {
            m_error = Error("invalid JSON: nested too deeply");
            return false;
        }
        JsonValue v;
        v.kind = kind;
        m_open.push_back(std::move(v));
        return true;
    }
    bool close() {
        JsonValue done = std::move(m_open.back());
        m_open.pop_back();
        return put(std::move(done));
    }
    bool put(JsonValue value) {
        if (m_open.empty()) {
            m_root = std::move(value);
            return true;
        }
        JsonValue& parent = m_open.back();
        if (parent.kind == JsonValue::Kind::Array) {
            parent.items.push_back(std::move(value));
        } else {
            parent.members.emplace_back(std::move(m_pendingKeys.back()), std::move(value));
            m_pendingKeys.pop_back();
        }
        return true;
    }

    std::vector<JsonValue> m_open;           // containers not yet closed, innermost last
    std::vector<std::string> m_pendingKeys;  // one per open object whose member value is pending
    JsonValue m_root;
    std::optional<Error> m_error;
};

// The parser rejects bytes that are not UTF-8; answers and files are read the lenient
// way instead, each such byte inside a string standing for U+FFFD. Outside strings the
// replacement is still a syntax error, as the byte was.
std::optional<std::string> withInvalidBytesReplaced(std::string_view text) {
    std::optional<std::string> fixed;
    for (std::size_t pos = 0; pos < text.size();) {
        const auto d = unicode::decodeUtf8(text, pos);
        if (!d.valid && !fixed) fixed.emplace(text.substr(0, pos));
        if (fixed) {
            if (d.valid) {
                fixed->append(text.substr(pos, d.length));
            } else {
                unicode::appendUtf8(*fixed, 0xFFFD);
            }
        }
        pos += d.length;
    }
    return fixed;
}

}  // namespace

std::expected<JsonValue, Error> parseJson(std::string_view original, TrailingText trailing) {
    const std::optional<std::string> fixed = withInvalidBytesReplaced(original);
    const std::string_view text = fixed ? std::string_view(*fixed) : original;
    TreeBuilder builder;
    const bool strict = trailing == TrailingText::Rejected;
    const bool ok = nlohmann::json::sax_parse(text.begin(), text.end(), &builder,
                                              nlohmann::json::input_format_t::json, strict);
    if (!ok || builder.error()) {
        return std::unexpected(builder.error().value_or(Error("invalid JSON")));
    }
    // The parser takes a NUL byte for the end of the text. Inside a value it is an error
    // anyway, so a NUL in a text that parsed lies after the value, where a strict reading
    // allows nothing but white space.
    if (strict && text.find('\0') != std::string_view::npos) {
        return std::unexpected(Error("invalid JSON: a NUL byte after the value"));
    }
    return builder.takeRoot();
}

std::string_view describeKind(JsonValue::Kind kind) {
    switch (kind) {
        case JsonValue::Kind::Null:
            return "null";
        case JsonValue::Kind::Boolean:
            return "a boolean";
        case JsonValue::Kind::Integer:
        case JsonValue::Kind::Unsigned:
        case JsonValue::Kind::WideInteger:
            return "an integer";
        case JsonValue::Kind::Float:
            return "a number with a fraction or an exponent";
        case JsonValue::Kind::String:
            return "a string";
        case JsonValue::Kind::Array:
            return "an array";
        case JsonValue::Kind::Object:
            return "an object";
    }
    return "a value";
}

}  // namespace veltro
