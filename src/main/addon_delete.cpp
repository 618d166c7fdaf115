#include "main/addon_delete.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <optional>
#include <system_error>

#include "component/messagebox.h"
#include "main/check_list.h"
#include "main/game_location.h"
#include "main/script_args.h"
#include "util/clean_path.h"
#include "util/file_pattern.h"
#include "util/logger.h"

namespace veltro {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kAllTitle = "插件和插件配置";
constexpr std::string_view kSettingsTitle = "插件配置";
constexpr std::string_view kDone = "删除成功";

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

// Without a game location there is no game folder: a relative path would point into the
// working folder, so nothing is removed.
bool haveGameFolder(App& app, std::string_view title, std::string_view what) {
    if (!gameFolder(app).empty()) return true;
    component::notice(*app.w, "尚未指定wow.exe路径，无法删除" + std::string(what),
                      component::kWarning, title);
    return false;
}

// Two entries are the same add-on when everything read from the .toc file agrees; the
// update marks do not count, since a re-read meanwhile may have set them afresh.
bool sameRecord(TocInfo a, TocInfo b) {
    for (TocInfo* t : {&a, &b}) {
        t->NeedUpdate = false;
        t->OnLinePath.clear();
        t->OnLineVersion = 0;
    }
    return a == b;
}

std::optional<TocInfo> entryAt(App& app, std::size_t position) {
    std::lock_guard lock(app.installed.mutex);
    if (position >= app.installed.tocList.size()) return std::nullopt;
    return app.installed.tocList[position];
}

}  // namespace

std::string addonSettingsPattern(std::string_view gameFolder, std::string_view addonFolderName) {
    return accountsPattern(gameFolder) + escapePattern(addonFolderName) + ".*";
}

std::string allSettingsPattern(std::string_view gameFolder) {
    return accountsPattern(gameFolder) + "*";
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

ui::Value onClickDelete(App& app, const std::vector<ui::Value>& args) {
    log::info("{} onClickDelete", argumentText(args, 0));
    const auto position = indexArgument(args, 0);
    const auto entry = position ? entryAt(app, *position) : std::nullopt;
    if (!entry) {
        log::info("onClickDelete: {} names no entry", argumentText(args, 0));
        return {};
    }
    if (!haveGameFolder(app, component::kAppTitle, "插件")) return {};
    log::info("delete addon {} ,dir:{} ", entry->Title, entry->Dir);
    removeQuietly(entry->Dir);

    // The settings carry the folder's name, which is not always the entry's Name.
    const std::string pattern = addonSettingsPattern(gameFolder(app), baseName(entry->Dir));
    log::info(pattern);
    const std::vector<std::string> settings = matches(pattern);
    if (!settings.empty() && component::ask(*app.w, "是否同时删除插件配置?")) {
        for (const std::string& path : settings) {
            log::info("delete addon config {}", path);
            removeQuietly(path);
        }
    }

    // The list may have changed while the question was open: the entry is found again by
    // what was read from its .toc file, never by its old position, nor by its folder
    // alone, which a second .toc file in the same folder shares.
    std::lock_guard lock(app.installed.mutex);
    InstalledState& s = app.installed;
    if (s.tocCheckList) s.tocCheckList->erase(addonKey(entry->Name));
    const auto same = std::find_if(s.tocList.begin(), s.tocList.end(),
                                   [&](const TocInfo& e) { return sameRecord(e, *entry); });
    if (same != s.tocList.end()) s.tocList.erase(same);
    (void)fillAddonList(app, Reread::No);
    return {};
}

void deleteAllAddonsAndSettings(App& app) {
    if (!haveGameFolder(app, kAllTitle, kAllTitle)) return;
    if (!component::ask(*app.w, "确认删除所有插件和插件配置吗?", component::kWarning, kAllTitle))
        return;
    if (auto removed = removeAddonsFolder(getAddonsDir(app)); !removed) {
        component::notice(*app.w, removed.error().text(), component::kWarning, kAllTitle);
        return;
    }
    removeAllSettings(gameFolder(app));
    runInBackground([&app] { (void)fillAddonList(app, Reread::Yes); });
    component::notice(*app.w, kDone, component::kInformation, kAllTitle);
}

void deleteAllSettings(App& app) {
    if (!haveGameFolder(app, kSettingsTitle, kSettingsTitle)) return;
    if (!component::ask(*app.w, "确认删除所有插件配置吗?", component::kWarning, kSettingsTitle))
        return;
    removeAllSettings(gameFolder(app));
    component::notice(*app.w, kDone, component::kInformation, kSettingsTitle);
}

}  // namespace veltro
