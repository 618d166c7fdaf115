/*
 * Reads single fields out of parsed JSON and turns every mismatch into an empty optional, so
 * callers choose their own default with value_or. The three readers go through member, which deals
 * with values that are not objects and with absent or null fields. parseAnswer produces the JSON
 * they work on, and the two Classic Era tests apply to the values read.
 */
#include "catalogue/sources/json_fields.h"

#include <fmt/format.h>

#include "util/decimal.h"

namespace veltro::catalogue::sources {
namespace {

// The pointer refers into `object` and is valid only while that lives unchanged.
const nlohmann::json* member(const nlohmann::json& object, std::string_view key) {
    if (!object.is_object()) return nullptr;
    const auto found = object.find(key);
    if (found == object.end() || found->is_null()) return nullptr;
    return &*found;
}

}  // namespace

std::optional<std::string> textField(const nlohmann::json& object, std::string_view key) {
    const nlohmann::json* value = member(object, key);
    if (value == nullptr) return std::nullopt;
    if (value->is_string()) return value->get<std::string>();
    // The number 42 becomes "42"; a fraction such as 1.5 reads as nothing.
    if (value->is_number_integer()) return value->dump();
    return std::nullopt;
}

std::optional<std::int64_t> integerField(const nlohmann::json& object, std::string_view key) {
    const nlohmann::json* value = member(object, key);
    if (value == nullptr) return std::nullopt;
    // Must come before the test below, which is true for unsigned numbers too: a value above
    // INT64_MAX would there turn into a wrong signed one.
    if (value->is_number_unsigned()) {
        const auto number = value->get<std::uint64_t>();
        if (number > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;
        return static_cast<std::int64_t>(number);
    }
    if (value->is_number_integer()) return value->get<std::int64_t>();
    if (value->is_string()) return parseDecimal(value->get_ref<const std::string&>());
    return std::nullopt;
}

std::optional<bool> booleanField(const nlohmann::json& object, std::string_view key) {
    const nlohmann::json* value = member(object, key);
    if (value == nullptr) return std::nullopt;
    if (value->is_boolean()) return value->get<bool>();
    if (value->is_number_integer()) {
        const auto number = value->get<std::int64_t>();
        if (number == 0 || number == 1) return number == 1;
        return std::nullopt;
    }
    if (value->is_string()) {
        const auto& text = value->get_ref<const std::string&>();
        if (text == "1" || text == "true") return true;
        // Empty text reads as false, not as nothing.
        if (text == "0" || text == "false" || text.empty()) return false;
    }
    return std::nullopt;
}

std::expected<nlohmann::json, Error> parseAnswer(std::string_view body, std::string_view what) {
    // The last argument turns exceptions off; bad input yields a discarded value instead.
    nlohmann::json parsed = nlohmann::json::parse(body, nullptr, false);
    if (parsed.is_discarded()) return std::unexpected(Error(fmt::format("{} is not JSON", what)));
    return parsed;
}

bool isClassicEraVersion(std::string_view version) {
    // The size test refuses a bare "1.", and the dot keeps out "10.2".
    return version.size() > 2 && version.starts_with("1.");
}

bool isClassicEraInterface(std::int64_t interface) {
    return interface >= 11000 && interface <= 11999;
}

}  // namespace veltro::catalogue::sources
