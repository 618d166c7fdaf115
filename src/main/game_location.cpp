#include "main/game_location.h"

#include <sys/stat.h>

#include <cerrno>

#include "addons/game_paths.h"
#include "util/logger.h"

namespace veltro {

std::string gameFolder(App& app) { return gameFolderOf(app.config.get().LocalEXEPath); }

std::string getAddonsDir(App& app) { return addonsDirOf(app.config.get().LocalEXEPath); }

bool nothingAt(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) != 0 && (errno == ENOENT || errno == ENOTDIR);
}

namespace {

// On Linux the game may also be the Windows client run through Wine. "?" stands for the
// blanks, which would otherwise separate the chooser's patterns.
#if defined(__linux__)
constexpr const char* kGameFilter =
    "wow可执行目录(wow.app, Wow.exe)|wow.app;Wow.exe;WowClassic.exe;World?of?Warcraft.exe";
#else
constexpr const char* kGameFilter = "wow可执行目录(wow.app)|wow.app";
#endif

}  // namespace

void selectGameLocation(App& app) {
    auto chosen = app.w->call("Util.SelectFile",
                              {ui::Value("open"), ui::Value(kGameFilter), ui::Value("app"),
                               ui::Value(""), ui::Value("选择wow.app(_classic_/wow.app)")});
    if (!chosen || chosen->isNothing()) return;
    const std::string path = chosen->text();
    // Only "nothing is there" refuses the path; any other answer accepts it.
    if (nothingAt(path)) return;

    log::info("selectGameLocation saveLocalConfig...");
    app.config.updateAndSave([&](Config& c) { c.LocalEXEPath = path; });
    log::info("selectGameLocation fillAddonList...");
    (void)fillAddonList(app, Reread::Yes);
    log::info("selectGameLocation fillAddonList finished...");
}

ui::Value onClickSetting(App& app) {
    selectGameLocation(app);
    runInBackground([&app] { (void)fillAddonList(app, Reread::Yes); });
    return {};
}

}  // namespace veltro
