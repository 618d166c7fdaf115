/*
 * Takes a snapshot of saved settings before an operation changes them. For an update,
 * snapshotBeforeUpdate finds the game folder, updateSnapshotRequest gathers the add-on names and
 * settings paths, and snapshotSettings hands them to the user's store and logs the outcome. The
 * call has to come before the update touches the files, or the old settings are no longer there to
 * copy.
 */
#include "main/settings_snapshot.h"

#include <algorithm>
#include <utility>

#include "addons/addon_removal.h"
#include "addons/snapshot_settings.h"
#include "main/game_location.h"
#include "util/clean_path.h"
#include "util/logger.h"

namespace veltro {

std::expected<void, Error> snapshotSettings(SnapshotOperation operation,
                                            const std::string& gameFolder,
                                            std::vector<std::string> addons,
                                            std::vector<std::string> paths) {
    const std::string_view name = operationName(operation);
    // Returns before the store is asked for, so nothing is logged in this case.
    if (paths.empty()) return {};
    const SnapshotStore store = userSnapshotStore();
    auto taken = store.take({gameFolder, operation, std::move(addons), std::move(paths)});
    if (!taken) {
        log::info("snapshot before {} failed: {}", name, taken.error().text());
        return std::unexpected(taken.error());
    }
    // Taking a snapshot can succeed and still yield none; the lines below dereference the value
    // and need this check.
    if (!*taken) return {};
    if ((*taken)->written)
        log::info("snapshot {} written before {}", (*taken)->id, name);
    else
        log::info("snapshot {} already holds the settings before {}", (*taken)->id, name);
    return {};
}

SnapshotRequest updateSnapshotRequest(const std::string& gameFolder,
                                      const std::vector<std::string>& addonDirs) {
    SnapshotRequest request{gameFolder, SnapshotOperation::Update, {}, {}};
    for (const std::string& dir : addonDirs) {
        // Only the last part of the path counts: a folder ".../AddOns/Foo" is recorded as "Foo",
        // and the same name then selects its settings files.
        request.addons.push_back(baseName(dir));
        for (std::string& path : addonUpdateSettingsPaths(gameFolder, request.addons.back()))
            request.paths.push_back(std::move(path));
    }
    // One file may match two add-ons' patterns ("Foo.*" and "Foo.lua.*").
    std::sort(request.paths.begin(), request.paths.end());
    // unique drops only equal neighbours, hence the sort before it: a, b, a is sorted to a, a, b
    // and ends as a, b. The erase cuts off the leftover tail.
    request.paths.erase(std::unique(request.paths.begin(), request.paths.end()),
                        request.paths.end());
    return request;
}

void snapshotBeforeUpdate(App& app, const std::vector<std::string>& addonDirs) {
    const std::string game = gameFolder(app);
    if (game.empty()) return;
    SnapshotRequest request = updateSnapshotRequest(game, addonDirs);
    // The update goes on without it: losing the chance to undo is better than no update.
    (void)snapshotSettings(request.operation, request.gameFolder, std::move(request.addons),
                           std::move(request.paths));
}

}  // namespace veltro
