#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace veltro::catalogue::sources {

// One entry of Tukui's `addons` list.
struct TukuiAddon {
    std::int64_t id = 0;
    std::string slug;
    std::string name;
    std::string author;
    std::string downloadUrl;  // url
    std::string version;
    std::vector<std::string> patches;  // the game versions it is for ("1.15.2", "10.2.7")
    std::string lastUpdate;
    std::string pageUrl;               // web_url
    std::string brief;                 // small_desc
    std::vector<std::string> folders;  // directories
    bool operator==(const TukuiAddon&) const = default;

    bool forClassicEra() const;
};

// Reads the `addons` list: a JSON array; entries without a slug are left out. "patch" may be
// an array of versions or one version text.
std::expected<std::vector<TukuiAddon>, Error> readTukuiAddons(std::string_view json);

// The entry of that slug, or null.
const TukuiAddon* findTukuiAddon(const std::vector<TukuiAddon>& addons, std::string_view slug);

}  // namespace veltro::catalogue::sources
