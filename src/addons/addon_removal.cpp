#include "addons/addon_removal.h"

#include <filesystem>
#include <system_error>

#include "util/clean_path.h"
#include "util/file_pattern.h"
#include "util/logger.h"

namespace veltro {
namespace {

namespace fs = std::filesystem;

std::string accountsPattern(std::string_view gameFolder) {
    return escapePattern(joinPath(gameFolder, "WTF/Account")) + "/*/SavedVariables/";
}

std::vector<std::string> matches(const std::string& pattern) {
    auto found = expandPattern(pattern);
    return found ? std::move(*found) : std::vector<std::string>();
}

void removeQuietly(const std::string& path) {
    std::error_code ec;
    fs::remove_all(path, ec);
}

}  // namespace

std::string addonSettingsPattern(std::string_view gameFolder, std::string_view addonFolderName) {
    return accountsPattern(gameFolder) + escapePattern(addonFolderName) + ".*";
}

std::string allSettingsPattern(std::string_view gameFolder) {
    return accountsPattern(gameFolder) + "*";
}

void deleteAddon(const std::string& dir, std::string_view gameFolder,
                 const std::function<bool()>& removeSettings) {
    removeQuietly(dir);
    const std::string pattern = addonSettingsPattern(gameFolder, baseName(dir));
    log::info(pattern);
    const std::vector<std::string> settings = matches(pattern);
    if (settings.empty() || !removeSettings()) return;
    for (const std::string& path : settings) {
        log::info("delete addon config {}", path);
        removeQuietly(path);
    }
}

std::expected<void, Error> removeAddonsFolder(const std::string& addonsDir) {
    std::error_code ec;
    fs::remove_all(addonsDir, ec);
    if (ec) return std::unexpected(Error::pathError("remove", addonsDir, ec.message()));
    return {};
}

void removeAllSettings(std::string_view gameFolder) {
    for (const std::string& path : matches(allSettingsPattern(gameFolder))) removeQuietly(path);
}

}  // namespace veltro
