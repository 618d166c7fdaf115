#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"

namespace veltro::catalogue::sources {

// Lenient field readers for outside APIs, which write numbers as strings and strings as
// numbers from one answer to the next. A missing or null field reads as nothing.

// A string as it is, a whole number in decimal; anything else as nothing.
std::optional<std::string> textField(const nlohmann::json& object, std::string_view key);
// A whole number, or a string that is one; anything else as nothing.
std::optional<std::int64_t> integerField(const nlohmann::json& object, std::string_view key);
// true/false, 1/0, or "1"/"0"/"true"/"false"; anything else as nothing.
std::optional<bool> booleanField(const nlohmann::json& object, std::string_view key);

// Parses an API answer; the error says which answer did not read: "<what> is not JSON: ...".
std::expected<nlohmann::json, Error> parseAnswer(std::string_view body, std::string_view what);

// Whether a game version text names the Classic Era client: "1.15.2", "1.x".
bool isClassicEraVersion(std::string_view version);
// Whether an interface number is the Classic Era client's: 11000 to 11999.
bool isClassicEraInterface(std::int64_t interface);

}  // namespace veltro::catalogue::sources
