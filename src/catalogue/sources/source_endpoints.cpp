/*
 * Turns environment variables into the API base addresses and the fetcher's settings; the
 * addresses come first, because the token's host is taken from the GitHub one.
 */
#include "catalogue/sources/source_endpoints.h"

#include <cstdlib>
#include <string_view>

namespace veltro::catalogue::sources {
namespace {

// An empty variable counts as unset. Trailing slashes go, so "host/v3//" becomes "host/v3" and a
// path can be joined with one "/".
std::string setting(const char* name, std::string_view fallback) {
    const char* value = std::getenv(name);
    std::string out = value != nullptr && value[0] != '\0' ? value : std::string(fallback);
    while (!out.empty() && out.back() == '/') out.pop_back();
    return out;
}

}  // namespace

SourceEndpoints sourceEndpointsFromEnvironment() {
    return {setting("VELTRO_GITHUB_API", "https://api.github.com"),
            setting("VELTRO_WOWI_API", "https://api.mmoui.com/v3/game/WOW"),
            setting("VELTRO_TUKUI_API", "https://api.tukui.org/v1")};
}

FetchSettings fetchSettingsFromEnvironment(const SourceEndpoints& endpoints) {
    FetchSettings settings;
    settings.userAgent = defaultUserAgent();
    if (const char* token = std::getenv("VELTRO_GITHUB_TOKEN");
        token != nullptr && token[0] != '\0') {
        settings.token = token;
    }
    settings.tokenHost = hostOf(endpoints.gitHub);
    return settings;
}

}  // namespace veltro::catalogue::sources
