#pragma once

#include <expected>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace veltro {

// The saved-settings patterns below the game folder: every account's SavedVariables
// files of one add-on folder, or all of them. Both names go in escaped, so a folder named
// "*" or "Foo[1]" matches only itself.
std::string addonSettingsPattern(std::string_view gameFolder, std::string_view addonFolderName);
std::string allSettingsPattern(std::string_view gameFolder);

// One add-on folder's files in every character's SavedVariables folder
// (WTF/Account/*/*/*/SavedVariables/NAME.*). The deletions leave them, but an update's new
// version may rewrite them as well as the account-wide ones.
std::string addonCharacterSettingsPattern(std::string_view gameFolder,
                                          std::string_view addonFolderName);

// The existing paths that those patterns match; a malformed pattern matches none.
std::vector<std::string> addonSettingsPaths(std::string_view gameFolder,
                                            std::string_view addonFolderName);
std::vector<std::string> allSettingsPaths(std::string_view gameFolder);
// What an update of one add-on folder puts at risk: its account-wide and per-character
// settings, each file once, in byte order.
std::vector<std::string> addonUpdateSettingsPaths(std::string_view gameFolder,
                                                  std::string_view addonFolderName);

// Removes one add-on's folder and then, when it has saved settings and `removeSettings`
// (asked only then, with the settings' paths) answers true, those settings. The settings
// carry the folder's name, which is not always the add-on's Name. Failures to remove leave
// what could not go. The folder goes under the AddOns folder's lock (AddonsFolderLock),
// which is let go before `removeSettings` is asked; without the lock it stays.
void deleteAddon(
    const std::string& dir, std::string_view gameFolder,
    const std::function<bool(const std::vector<std::string>& settings)>& removeSettings);

// The file steps of the bulk deletions. Removing a missing AddOns folder is no failure; it
// is removed under its lock (AddonsFolderLock), and a lock that cannot be had is the
// failure. Failures to remove single settings are not reported.
std::expected<void, Error> removeAddonsFolder(const std::string& addonsDir);
void removeSettings(const std::vector<std::string>& paths);

}  // namespace veltro
