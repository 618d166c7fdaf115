/*
 * Prepares the realm list and then starts the stored game, in that order, so the game finds the
 * chosen server when it reads its files. A failed write tells the player and starts nothing.
 */
#include "main/game_start.h"

#include "component/messagebox.h"
#include "main/game_program.h"
#include "util/logger.h"
#include "util/realmlist.h"

namespace veltro {

ui::Value onClickStartGame(App& app) {
    const std::string exe = app.config.get().LocalEXEPath;
    if (exe.empty()) {
        component::notice(*app.w, "尚未指定wow.exe路径，无法启动");
        return {};
    }
    auto servers = app.view.root->select(".server_list");
    // A missing element becomes an error here too, so one test below covers it; without a realm
    // list the game still starts, its files untouched.
    auto realmlist = servers ? servers->attribute("realmlist")
                             : std::expected<std::string, Error>(std::unexpected(servers.error()));
    if (realmlist && !realmlist->empty()) {
        if (auto written = WriteRealMList(exe, *realmlist); !written) {
            component::notice(*app.w, written.error().text());
            return {};
        }
        // Remembered only once the files are written; an unreadable value leaves the stored server
        // as it was.
        if (auto server = servers->value())
            app.config.updateAndSave([&](Config& c) { c.Server = server->text(); });
    }
    if (auto started = startGameProgram(exe); !started) {
        log::info(started.error().text());
        // The launcher of a Windows game is ours, so its failure is the player's to see; the
        // opener's stays in the log.
        if (isWindowsGameProgram(exe))
            component::notice(*app.w, gameLauncherFailureText(started.error()),
                              component::kWarning);
    }
    return {};
}

}  // namespace veltro
