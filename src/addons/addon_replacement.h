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

// Replaces an add-on's folder `dir`, and every entry of `mayCreate` (the top-level names
// that `extract` may write into `addonsDir`) that is already there, by what `extract`
// writes, so that a failed or killed extraction never leaves the player without the
// add-on: the old entries are first moved into a journal beside them (addon_journal.h),
// then `extract` runs. On failure everything that the extraction added is removed and the
// old entries are put back; on success they are removed, so files that the new version
// lacks are gone from all of its folders. Answers the extraction's outcome, or the
// journal's error without having changed anything.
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
