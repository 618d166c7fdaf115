#pragma once

#include <expected>
#include <functional>
#include <string>

#include "base/error.h"

namespace veltro {

// Replaces an add-on's folder by what `extract` writes into `addonsDir`, so that a failed
// extraction never leaves the player without the add-on: the old folder is first moved
// aside (beside itself, into a hidden folder that the scan never lists, on the same
// volume), then `extract` runs. On failure everything that the extraction added to
// `addonsDir` is removed and the old folder is put back; on success the set-aside copy is
// removed, so files that the new version lacks are gone. Answers the extraction's outcome.
std::expected<void, Error> replaceAddonFolder(
    const std::string& dir, const std::string& addonsDir,
    const std::function<std::expected<void, Error>()>& extract);

}  // namespace veltro
