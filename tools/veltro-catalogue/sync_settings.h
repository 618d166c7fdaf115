#pragma once

#include <expected>
#include <string>

#include "catalogue/sync/source_sync.h"
#include "command_line.h"

namespace veltro::catalogue::tool {

// The sync's settings: the APIs' addresses and token from the environment (VELTRO_GITHUB_API,
// VELTRO_WOWI_API, VELTRO_TUKUI_API, VELTRO_GITHUB_TOKEN), add's size limit (--size-limit or
// VELTRO_CATALOGUE_SIZE_LIMIT), downloads in the temporary folder. The error is a usage line.
std::expected<SyncSettings, std::string> syncSettings(const Arguments& args);

// The flags the sync's settings read.
inline constexpr std::string_view kSyncFlags[] = {"--size-limit"};

}  // namespace veltro::catalogue::tool

namespace veltro::catalogue::tool {

// One sync over the database of `args` (a connection of its own, so `serve`'s worker can run
// it beside the answers), with its summary logged. An error when the database cannot be
// opened.
std::expected<SyncReport, Error> runSync(const Arguments& args, const Files& files,
                                         const SyncSettings& settings, sources::HostGate& gate,
                                         const std::function<bool()>& stop = {});

}  // namespace veltro::catalogue::tool
