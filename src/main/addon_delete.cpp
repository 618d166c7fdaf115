#include "main/addon_delete.h"

#include <optional>

#include "addons/addon_removal.h"
#include "addons/check_list.h"
#include "component/messagebox.h"
#include "main/game_location.h"
#include "main/installed_list.h"
#include "main/script_args.h"
#include "main/settings_snapshot.h"
#include "util/clean_path.h"
#include "util/logger.h"

namespace veltro {
namespace {

constexpr std::string_view kAllTitle = "插件和插件配置";
constexpr std::string_view kSettingsTitle = "插件配置";
constexpr std::string_view kDone = "删除成功";

// Without a game location there is no game folder: a relative path would point into the
// working folder, so nothing is removed.
bool haveGameFolder(App& app, std::string_view title, std::string_view what) {
    if (!gameFolder(app).empty()) return true;
    component::notice(*app.w, "尚未指定wow.exe路径，无法删除" + std::string(what),
                      component::kWarning, title);
    return false;
}

// The settings are copied aside before they go; when that fails they stay, and the player
// is told why.
bool keptSettingsAside(App& app, SnapshotOperation operation, std::vector<std::string> addons,
                       const std::vector<std::string>& paths, std::string_view title) {
    auto kept = snapshotSettings(operation, gameFolder(app), std::move(addons), paths);
    if (kept) return true;
    component::notice(*app.w, "无法备份插件配置，所以没有删除任何文件。\n" + kept.error().text(),
                      component::kWarning, title);
    return false;
}

std::optional<TocInfo> entryAt(App& app, std::size_t position) {
    std::lock_guard lock(app.installed.mutex);
    if (position >= app.installed.tocList.size()) return std::nullopt;
    return app.installed.tocList[position];
}

}  // namespace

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
    {
        // An update of it that waits or downloads gives up; one that is extracting holds
        // this lock, so it finishes first and the deletion then removes the new version.
        std::lock_guard lock(app.installed.mutex);
        if (app.updating.cancel(entry->Dir)) log::info("the update of {} is given up", entry->Name);
    }
    deleteAddon(entry->Dir, gameFolder(app), [&app, &entry](const std::vector<std::string>& paths) {
        return component::ask(*app.w, "是否同时删除插件配置?") &&
               keptSettingsAside(app, SnapshotOperation::DeleteAddon, {baseName(entry->Dir)}, paths,
                                 component::kAppTitle);
    });

    // The list may have changed while the question was open: the entry is found again by
    // what was read from its .toc file, never by its old position.
    std::lock_guard lock(app.installed.mutex);
    InstalledState& s = app.installed;
    recordDeleted(s.tocList, s.tocCheckList, *entry);
    (void)fillAddonList(app, Reread::No);
    return {};
}

void deleteAllAddonsAndSettings(App& app) {
    if (!haveGameFolder(app, kAllTitle, kAllTitle)) return;
    if (!component::ask(*app.w, "确认删除所有插件和插件配置吗?", component::kWarning, kAllTitle))
        return;
    // Collected before anything goes, so that exactly what was copied aside is removed.
    const auto settings = allSettingsPaths(gameFolder(app));
    if (!keptSettingsAside(app, SnapshotOperation::DeleteAll, {}, settings, kAllTitle)) return;
    if (auto removed = removeAddonsFolder(getAddonsDir(app)); !removed) {
        component::notice(*app.w, removed.error().text(), component::kWarning, kAllTitle);
        return;
    }
    removeSettings(settings);
    runInBackground([&app] { (void)fillAddonList(app, Reread::Yes); });
    component::notice(*app.w, kDone, component::kInformation, kAllTitle);
}

void deleteAllSettings(App& app) {
    if (!haveGameFolder(app, kSettingsTitle, kSettingsTitle)) return;
    if (!component::ask(*app.w, "确认删除所有插件配置吗?", component::kWarning, kSettingsTitle))
        return;
    const auto settings = allSettingsPaths(gameFolder(app));
    if (!keptSettingsAside(app, SnapshotOperation::DeleteAllSettings, {}, settings, kSettingsTitle))
        return;
    removeSettings(settings);
    component::notice(*app.w, kDone, component::kInformation, kSettingsTitle);
}

}  // namespace veltro
