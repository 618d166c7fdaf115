/*
 * Finds and deletes add-on folders and their saved settings. Glob patterns are built from escaped
 * names, expanded into the paths that exist, and those paths are removed one by one. Removing an
 * add-on's folder or the whole AddOns folder happens under AddonsFolderLock, while settings files
 * are removed without it.
 */
#include "addons/addon_removal.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "addons/addons_folder_lock.h"
#include "util/clean_path.h"
#include "util/file_pattern.h"
#include "util/logger.h"

namespace veltro {
namespace {

namespace fs = std::filesystem;

std::string accountsPattern(std::string_view gameFolder) {
    return escapePattern(joinPath(gameFolder, "WTF/Account")) + "/*/SavedVariables/";
}

// A failed expansion comes back as an empty list, so callers cannot tell it from a pattern without
// matches.
std::vector<std::string> matches(const std::string& pattern) {
    auto found = expandPattern(pattern);
    return found ? std::move(*found) : std::vector<std::string>();
}

// The error code overload keeps a filesystem failure from throwing; the code is dropped, so
// callers carry on with their next path.
void removeQuietly(const std::string& path) {
    std::error_code ec;
    fs::remove_all(path, ec);
}

}  // namespace

std::string addonSettingsPattern(std::string_view gameFolder, std::string_view addonFolderName) {
    // The dot ends the name: for "Foo" this matches "Foo.lua" and "Foo.lua.bak", but not
    // "FooBar.lua".
    return accountsPattern(gameFolder) + escapePattern(addonFolderName) + ".*";
}

std::string addonCharacterSettingsPattern(std::string_view gameFolder,
                                          std::string_view addonFolderName) {
    return escapePattern(joinPath(gameFolder, "WTF/Account")) + "/*/*/*/SavedVariables/" +
           escapePattern(addonFolderName) + ".*";
}

std::string allSettingsPattern(std::string_view gameFolder) {
    return accountsPattern(gameFolder) + "*";
}

std::vector<std::string> addonSettingsPaths(std::string_view gameFolder,
                                            std::string_view addonFolderName) {
    return matches(addonSettingsPattern(gameFolder, addonFolderName));
}

std::vector<std::string> allSettingsPaths(std::string_view gameFolder) {
    return matches(allSettingsPattern(gameFolder));
}

std::vector<std::string> addonUpdateSettingsPaths(std::string_view gameFolder,
                                                  std::string_view addonFolderName) {
    std::vector<std::string> paths = addonSettingsPaths(gameFolder, addonFolderName);
    for (std::string& path : matches(addonCharacterSettingsPattern(gameFolder, addonFolderName)))
        paths.push_back(std::move(path));
    // Sorting comes first because std::unique drops only neighbouring equals.
    std::sort(paths.begin(), paths.end());
    paths.erase(std::unique(paths.begin(), paths.end()), paths.end());
    return paths;
}

void deleteAddon(const std::string& dir, std::string_view gameFolder,
                 const std::function<bool(const std::vector<std::string>&)>& removeSettings) {
    {
        // Not while another writer (an update, a repair) works in the folder; the question
        // about the settings below is asked without the lock.
        auto lock = AddonsFolderLock::acquire(dirName(dir));
        if (lock) {
            removeQuietly(dir);
        } else {
            log::info("{} not deleted: {}", dir, lock.error().text());
        }
    }
    // Needs only the text of `dir`, so it still works once the folder itself is gone.
    const std::string pattern = addonSettingsPattern(gameFolder, baseName(dir));
    log::info(pattern);
    const std::vector<std::string> settings = matches(pattern);
    if (settings.empty() || !removeSettings(settings)) return;
    for (const std::string& path : settings) {
        log::info("delete addon config {}", path);
        removeQuietly(path);
    }
}

std::expected<void, Error> removeAddonsFolder(const std::string& addonsDir) {
    std::error_code ec;
    // Checked before locking, since taking the lock in a missing folder fails and would turn this
    // success into an error. The link itself is examined, so a dangling symbolic link still counts
    // as present.
    if (fs::symlink_status(addonsDir, ec).type() == fs::file_type::not_found) return {};
    // The lock file goes with the folder; a writer waiting for it then finds it gone.
    auto lock = AddonsFolderLock::acquire(addonsDir);
    if (!lock) return std::unexpected(lock.error());
    // After a full removal the lock's destructor no longer finds its file under the path and skips
    // the unlink.
    fs::remove_all(addonsDir, ec);
    if (ec) return std::unexpected(Error::pathError("remove", addonsDir, ec.message()));
    return {};
}

void removeSettings(const std::vector<std::string>& paths) {
    for (const std::string& path : paths) removeQuietly(path);
}

}  // namespace veltro
