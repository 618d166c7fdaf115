#pragma once

#include <expected>
#include <string>
#include <vector>

#include "addons/snapshot_manifest.h"
#include "addons/snapshot_store.h"
#include "base/error.h"
#include "main/app.h"

namespace veltro {

// Copies saved settings into the user's snapshot store before an operation removes or
// replaces them, and logs what came of it: a snapshot written, the newest one found to hold
// the same files already, or the failure. Nothing to copy is no failure.
std::expected<void, Error> snapshotSettings(SnapshotOperation operation,
                                            const std::string& gameFolder,
                                            std::vector<std::string> addons,
                                            std::vector<std::string> paths);

// What an update of these add-on folders (their paths) puts at risk: every one's saved
// settings below the game folder, account-wide and per character, each file once, named by
// the folders' names.
SnapshotRequest updateSnapshotRequest(const std::string& gameFolder,
                                      const std::vector<std::string>& addonDirs);

// The snapshot before an update replaces these add-on folders (their paths): the saved
// settings of every one of them in one snapshot, named by the folders' names. Without a
// game location there is nothing to keep; a failure is logged and the update goes on.
void snapshotBeforeUpdate(App& app, const std::vector<std::string>& addonDirs);

}  // namespace veltro
