#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "catalogue/store/records.h"

namespace veltro::catalogue {

// The records as the client reads them: the keys, their types and their order.
nlohmann::ordered_json categoryJson(const Category& category);
nlohmann::ordered_json addonJson(const std::string& base, const Addon& addon);
nlohmann::ordered_json advertJson(const std::string& base, const Advert& advert);
nlohmann::ordered_json updateJson(const std::string& base, const AppUpdate& update);

// The unsigned download link of an add-on's archive, and the path it is fetched by.
std::string downloadUrl(const std::string& base, const Addon& addon);
std::string downloadPath(const Addon& addon);
std::string archiveFileName(const Addon& addon);
std::string percentEncode(std::string_view text);

}  // namespace veltro::catalogue
