#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "addons/snapshot_manifest.h"
#include "base/error.h"

namespace veltro {

// How many snapshots are kept: the newest `keepNewest` and every one younger than
// `keepYounger`, and of those no more than `maxBytes` in all, the oldest going first. The
// newest snapshot and the one just taken always stay, so a limit of 0 keeps only them.
struct RetentionLimits {
    std::size_t keepNewest = 50;
    std::chrono::seconds keepYounger = std::chrono::hours(24 * 30);
    std::uint64_t maxBytes = std::uint64_t{1} << 30;
};

using SnapshotClock = std::function<std::chrono::system_clock::time_point()>;

// What an operation is about to remove or replace below the game folder.
struct SnapshotRequest {
    std::string gameFolder;
    SnapshotOperation operation = SnapshotOperation::DeleteAddon;
    std::vector<std::string> addons;
    // Existing paths below the game folder's WTF/Account; a folder stands for every regular
    // file in it. Symbolic links and special files are passed over: removing them loses
    // nothing that a copy could keep.
    std::vector<std::string> paths;
};

struct SnapshotSummary {
    std::string id;  // the snapshot's folder name
    SnapshotManifest manifest;
    std::uint64_t bytes = 0;  // the files' sizes together
};

struct SnapshotTaken {
    std::string id;
    bool written = false;  // false: the newest snapshot already held exactly these files
};

// The snapshots folder: one folder per snapshot, named by time and operation, holding
// snapshot.json and the files. A snapshot is written under a temporary name, synced, then
// renamed into place, so a folder with a snapshot's name is always whole. Safe to use from
// several threads and processes at once.
class SnapshotStore {
  public:
    explicit SnapshotStore(std::string folder, RetentionLimits limits = {},
                           SnapshotClock clock = std::chrono::system_clock::now);

    const std::string& folder() const { return m_folder; }

    // Copies the request's files into a new snapshot, unless the newest snapshot of the
    // same game folder holds the same paths with the same digests. Nothing to copy answers
    // nothing. Prunes afterwards. An error (the folder can't be made, a full disk, a file
    // that can't be read) leaves no snapshot behind.
    std::expected<std::optional<SnapshotTaken>, Error> take(const SnapshotRequest& request) const;

    // The readable snapshots, newest first. Folders whose manifest is missing or refused
    // are passed over (logged).
    std::vector<SnapshotSummary> list() const;

    // One snapshot by its id; an id that is not one plain folder name is refused.
    std::expected<SnapshotSummary, Error> find(const std::string& id) const;

    // Applies the retention limits; each removal is logged at info level. Also removes
    // what a killed writer left behind.
    void prune() const;

    // Removes the folders of writers that died mid-way (told by a lock each writer holds,
    // not by its process id); a live writer's folder stays. take() does this before each
    // write; the programs also call it when they start. Answers how many went.
    std::size_t removeLeftovers() const;

  private:
    std::string m_folder;
    RetentionLimits m_limits;
    SnapshotClock m_clock;
};

}  // namespace veltro
