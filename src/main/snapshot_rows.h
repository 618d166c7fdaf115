#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "addons/snapshot_store.h"

namespace veltro {

// The add-ons' names for one row: up to three, then how many there are in all.
std::string addonsText(const std::vector<std::string>& addons);

// A size for the player: bytes below 1 KiB, else KB or MB with one decimal.
std::string sizeText(std::uint64_t bytes);

// The dialog's rows as a JSON array, in the order given: each {"id", "time", "operation",
// "addons", "files", "size"}, texts ready to show but for the count of files.
std::string snapshotRowsJson(const std::vector<SnapshotSummary>& snapshots);

}  // namespace veltro
