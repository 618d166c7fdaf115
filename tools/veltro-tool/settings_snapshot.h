#pragma once

#include <string>
#include <vector>

namespace veltro::tool {

// Keeps a copy of the saved settings of the add-on folders `folderNames` in the user's
// snapshot store before a command replaces those add-ons. A copy that can't be written is a
// warning on standard error, never a reason to stop: the replacement itself leaves the
// settings where they are.
void snapshotSettingsBeforeUpdate(const std::string& gameFolder,
                                  const std::vector<std::string>& folderNames);

}  // namespace veltro::tool
