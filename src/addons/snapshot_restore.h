#pragma once

#include <cstddef>
#include <expected>
#include <string>
#include <vector>

#include "addons/snapshot_store.h"
#include "base/error.h"

namespace veltro {

// How a snapshot's file stands against the game folder.
enum class RestoreState {
    Missing,  // nothing there: it comes back
    Same,     // the same bytes are there already
    Differs,  // other bytes are there: replaced only when the player agrees
};

struct RestoreItem {
    SnapshotFile file;
    RestoreState state = RestoreState::Missing;
};

struct RestorePlan {
    std::string id;
    std::string gameFolder;           // where the files go back
    std::vector<std::string> addons;  // the snapshot's
    std::vector<RestoreItem> items;
    std::size_t count(RestoreState state) const;
};

// Checks the whole snapshot before anything is written: its manifest (decodeManifest) and
// every stored file, whose size and SHA-256 must be the manifest's. Any fault refuses the
// snapshot. Then looks at each file's place below `gameFolder`.
std::expected<RestorePlan, Error> planRestore(const SnapshotStore& store, const std::string& id,
                                              const std::string& gameFolder);

struct RestoreResult {
    std::size_t restored = 0;  // written back
    std::size_t same = 0;      // already there
    std::size_t kept = 0;      // differing files left as they are
};

// Writes the plan's files back: missing ones always, differing ones only with
// `replaceDiffering`, after a snapshot of what they replace (operation Restore; when it
// can't be written nothing is replaced). Each file is written beside its place and
// renamed over it, so a link in a file's place is replaced, never written through. Folder
// links on the way below the game's WTF are followed, as the snapshot followed them; a
// missing folder is made a real one, never a link. A folder in a file's place refuses the
// restore before anything is written. The stored files are checked again as they are
// copied, and what a cut-short restore left in the folders written to is removed first.
std::expected<RestoreResult, Error> applyRestore(const SnapshotStore& store,
                                                 const RestorePlan& plan, bool replaceDiffering);

}  // namespace veltro
