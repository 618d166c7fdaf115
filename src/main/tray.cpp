#include "main/tray.h"

#include <functional>
#include <span>
#include <vector>

#include "component/messagebox.h"
#include "main/addon_delete.h"
#include "main/end_process.h"
#include "main/game_location.h"
#include "main/resources.h"
#include "menulet/menulet.h"
#include "util/logger.h"

namespace veltro {
namespace {

constexpr std::string_view kIconItem = "icons/logo.ico";

void showWindow(App& app) { app.w->show(); }

// Nothing is saved at this point.
[[noreturn]] void quitProgram() {
    menulet::Exit();
    endProcess(0);
}

// The quit entry's handler. It is the one handler that does not queue on the UI thread:
// a task there may be waiting for the player (an open message box), and quitting must
// not wait behind it. It touches no program state, so any thread may run it.
struct QuitNow {
    [[noreturn]] void operator()() const { quitProgram(); }
};

}  // namespace

void traceTray(App& app) {
    std::vector<menulet::MenuItem> items = {
        {"显示界面", {}, [&app] { showWindow(app); }},
        {"设置游戏路径", {}, [&app] { (void)onClickSetting(app); }},
        {},
        {"删除所有插件和插件配置", {}, [&app] { deleteAllAddonsAndSettings(app); }},
        {"删除所有插件配置", {}, [&app] { deleteAllSettings(app); }},
        {},
        {"退出", {}, QuitNow{}},
    };
    const std::string icon = resourceItem(kIconItem).value_or(std::string());
    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(icon.data()),
                                              icon.size());
    menulet::Initialize(component::kAppTitle, bytes, std::move(items),
                        [post = app.uiThread.dispatcher()](std::function<void()> handler) {
                            if (handler.target<QuitNow>() != nullptr)
                                handler();
                            else
                                post(std::move(handler));
                        });
    menulet::TrayLeftClick([&app] { showWindow(app); });

    app.hasStatusArea = menulet::HasStatusArea();
    if (!app.hasStatusArea) {
        log::info("no status area on this desktop: closing the window ends the program");
        app.w->setCloseAction(ui::CloseAction::EndProgram);
    }
}

}  // namespace veltro
