/*
 * Builds one SyncSettings from the environment, the command line and the system's temporary
 * folder.
 */
#include "sync_settings.h"

#include <filesystem>

#include "settings.h"

namespace veltro::catalogue::tool {

std::expected<SyncSettings, std::string> syncSettings(const Arguments& args) {
    SyncSettings settings;
    settings.endpoints = sources::sourceEndpointsFromEnvironment();
    // Built from the endpoints, so those must be set first.
    settings.fetch = sources::fetchSettingsFromEnvironment(settings.endpoints);
    const std::string limit = setting(args, "--size-limit", "VELTRO_CATALOGUE_SIZE_LIMIT", "");
    // Without a limit, limitBytes keeps its default.
    if (!limit.empty()) {
        auto bytes = positiveNumber(limit);
        if (!bytes) return std::unexpected("--size-limit wants a number of bytes");
        settings.limitBytes = static_cast<std::uint64_t>(*bytes);
    }
    std::error_code ec;
    // With ec a failure doesn't throw but falls back to /tmp.
    settings.workFolder = std::filesystem::temp_directory_path(ec).string();
    if (ec) settings.workFolder = "/tmp";
    return settings;
}

}  // namespace veltro::catalogue::tool
