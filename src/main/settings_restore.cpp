/*
 * Lists the user's snapshots for the restore dialog and puts a chosen one back into the game
 * folder. A restore has two steps: planRestore yields a plan whose differing files are counted,
 * then applyRestore carries it out with the player's answer as its replace flag. Each way out of
 * onClickRestore shows a notice, and the outcomes from planRestore on are logged as well. The
 * small text functions hold the wording of the question, the failure and the result.
 */
#include "main/settings_restore.h"

#include <fmt/format.h>

#include "addons/snapshot_settings.h"
#include "component/messagebox.h"
#include "main/game_location.h"
#include "main/script_args.h"
#include "main/snapshot_rows.h"
#include "util/logger.h"

namespace veltro {
namespace {

constexpr std::string_view kTitle = "配置恢复";

}  // namespace

std::string_view operationWords(SnapshotOperation operation) {
    // Without a default label, a compiler that warns about unhandled enumerators can point out a
    // new operation here. The return after the switch covers values that match no case.
    switch (operation) {
        case SnapshotOperation::DeleteAddon:
            return "删除插件";
        case SnapshotOperation::DeleteAllSettings:
            return "删除所有插件配置";
        case SnapshotOperation::DeleteAll:
            return "删除所有插件和插件配置";
        case SnapshotOperation::Update:
            return "插件更新";
        case SnapshotOperation::Restore:
            return "恢复配置前";
    }
    return "";
}

std::string replaceQuestion(std::size_t differing) {
    return fmt::format("有 {} 个文件与现有的不同，是否替换?", differing);
}

std::string restoreFailureText(const Error& error) { return "无法恢复插件配置\n" + error.text(); }

std::string restoreResultText(const RestoreResult& result) {
    std::string text = fmt::format("已恢复 {} 个文件", result.restored);
    // The second part appears only when files were kept: 5 restored and 2 kept reads "已恢复 5
    // 个文件，保留了 2 个不同的文件".
    if (result.kept > 0) text += fmt::format("，保留了 {} 个不同的文件", result.kept);
    return text;
}

ui::Value snapshotList(App&) { return ui::Value(snapshotRowsJson(userSnapshotStore().list())); }

ui::Value onClickRestore(App& app, const std::vector<ui::Value>& args) {
    const std::string id = textArgument(args, 0);
    log::info("{} onClickRestore", id);
    const std::string game = gameFolder(app);
    // Without a game location there is no place to put the files back.
    if (game.empty()) {
        component::notice(*app.w, "尚未指定wow.exe路径，无法恢复插件配置", component::kWarning,
                          kTitle);
        return {};
    }
    const SnapshotStore store = userSnapshotStore();
    auto plan = planRestore(store, id, game);
    if (!plan) {
        log::info("restore {} refused: {}", id, plan.error().text());
        component::notice(*app.w, restoreFailureText(plan.error()), component::kWarning, kTitle);
        return {};
    }
    const std::size_t differing = plan->count(RestoreState::Differs);
    // The box appears only when something differs, as && skips the question otherwise. Answering
    // no does not cancel the restore: applyRestore still runs, with replace false.
    const bool replace = differing > 0 && component::ask(*app.w, replaceQuestion(differing),
                                                         component::kQuestion, kTitle);
    auto result = applyRestore(store, *plan, replace);
    if (!result) {
        log::info("restore {} failed: {}", id, result.error().text());
        component::notice(*app.w, restoreFailureText(result.error()), component::kWarning, kTitle);
        return {};
    }
    log::info("restore {}: {} restored, {} already there, {} kept", id, result->restored,
              result->same, result->kept);
    component::notice(*app.w, restoreResultText(*result), component::kInformation, kTitle);
    return {};
}

}  // namespace veltro
