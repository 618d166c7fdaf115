#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "addons/snapshot_manifest.h"
#include "addons/snapshot_restore.h"
#include "main/app.h"
#include "ui/value.h"

namespace veltro {

// The restore dialog's words for what a snapshot was taken before.
std::string_view operationWords(SnapshotOperation operation);

// A refused or failed restore in words, then the reason on its own line.
std::string restoreFailureText(const Error& error);

// The question before differing files are replaced, and the result's notice.
std::string replaceQuestion(std::size_t differing);
std::string restoreResultText(const RestoreResult& result);

// The view's own `snapshotList`: the user's snapshots for the restore dialog, newest first,
// as JSON text (snapshotRowsJson).
ui::Value snapshotList(App& app);

// The view's own `onClickRestore`: puts the saved settings of the snapshot with that id
// back into the game folder. Differing files are replaced only when the player agrees;
// every outcome is told in a box.
ui::Value onClickRestore(App& app, const std::vector<ui::Value>& args);

}  // namespace veltro
