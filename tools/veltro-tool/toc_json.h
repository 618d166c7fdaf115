#pragma once

#include <nlohmann/json.hpp>

#include "util/toc_info.h"

namespace veltro::tool {

// The record as one JSON object whose keys are the field names, in field order.
nlohmann::ordered_json tocInfoToJson(const TocInfo& info);

// Compact JSON text; bytes that are not UTF-8 become U+FFFD instead of failing.
std::string dumpJson(const nlohmann::ordered_json& value);

}  // namespace veltro::tool
