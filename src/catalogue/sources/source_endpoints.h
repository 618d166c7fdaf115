#pragma once

#include <string>

#include "catalogue/sources/source_fetcher.h"

namespace veltro::catalogue::sources {

// The base addresses of the three APIs, without a trailing "/".
struct SourceEndpoints {
    std::string gitHub;        // VELTRO_GITHUB_API, default https://api.github.com
    std::string wowInterface;  // VELTRO_WOWI_API, default https://api.mmoui.com/v3/game/WOW
    std::string tukui;         // VELTRO_TUKUI_API, default https://api.tukui.org/v1
};

// The addresses from the environment (a variable set and not empty wins over the default).
SourceEndpoints sourceEndpointsFromEnvironment();

// The fetcher's settings for those addresses: the default User-Agent, and VELTRO_GITHUB_TOKEN
// (when set and not empty) as the bearer token for GitHub's API host alone.
FetchSettings fetchSettingsFromEnvironment(const SourceEndpoints& endpoints);

}  // namespace veltro::catalogue::sources
