#pragma once

#include <string>

#include "addons/snapshot_store.h"

namespace veltro {

// The retention limits as settings: VELTRO_SNAPSHOT_KEEP (snapshots, default 50),
// VELTRO_SNAPSHOT_DAYS (default 30) and VELTRO_SNAPSHOT_MAX_MB (MiB, default 1024), each a
// non-negative decimal integer when set and not empty; anything else is logged and the
// default used.
RetentionLimits retentionSettings();

// The user's snapshot store (snapshotsFolder) with those limits.
SnapshotStore userSnapshotStore();

// What writers of snapshots and restores that died mid-way left behind: their folders in
// the user's store and their temporaries in the game's SavedVariables folders (none when
// `gameFolder` is empty). The programs call this when they start; live writers' work stays.
void removeSnapshotLeftovers(const std::string& gameFolder);

}  // namespace veltro
