#pragma once

#include <expected>
#include <functional>
#include <set>
#include <string>

#include "base/error.h"

namespace veltro {

// The work of an extraction into the AddOns folder: writes the archive's entries (and
// stamps the .toc file), answering the extraction's outcome.
using Extraction = std::function<std::expected<void, Error>()>;

// Replaces an add-on's folder by what `extract` writes into `addonsDir`, so that a failed
// or killed extraction never leaves the player without the add-on: the old folder is first
// moved into a journal beside itself (addon_journal.h), then `extract` runs. `mayCreate`
// holds the top-level names that `extract` may write. On failure everything that the
// extraction added is removed and the old folder is put back; on success the old folder is
// removed, so files that the new version lacks are gone. Answers the extraction's outcome,
// or the journal's error without having changed anything.
std::expected<void, Error> replaceAddonFolder(const std::string& dir, const std::string& addonsDir,
                                              const std::set<std::string>& mayCreate,
                                              const Extraction& extract);

// The same transaction without an old folder, for an install: on failure, or at the next
// recovery after a kill, everything of `mayCreate` that the extraction added is removed.
// Folders that were there before keep whatever it wrote into them.
std::expected<void, Error> addToAddonsFolder(const std::string& addonsDir,
                                             const std::set<std::string>& mayCreate,
                                             const Extraction& extract);

}  // namespace veltro
