/*
 * Gathers the settings paths of the named add-ons into one request and hands it to the user's
 * snapshot store once, so a call makes at most one snapshot. The caller gets no result to check.
 */
#include "settings_snapshot.h"

#include <fmt/format.h>

#include <cstdio>

#include "addons/addon_removal.h"
#include "addons/snapshot_settings.h"
#include "manager.h"

namespace veltro::tool {

void snapshotSettingsBeforeUpdate(const std::string& gameFolder,
                                  const std::vector<std::string>& folderNames) {
    SnapshotRequest request{gameFolder, SnapshotOperation::Update, {}, {}};
    for (const std::string& name : folderNames) {
        std::vector<std::string> paths = addonUpdateSettingsPaths(gameFolder, name);
        // An add-on without such paths is left out of the request's names too.
        if (paths.empty()) continue;
        request.addons.push_back(name);
        request.paths.insert(request.paths.end(), paths.begin(), paths.end());
    }
    // Nothing to keep means no snapshot, not an empty one.
    if (request.paths.empty()) return;
    const auto taken = userSnapshotStore().take(request);
    if (!taken) {
        fmt::print(stderr,
                   "veltro-tool: warning: the saved settings could not be kept in a snapshot "
                   "({}); going on without one\n",
                   oneLine(taken.error().text()));
    }
}

}  // namespace veltro::tool
