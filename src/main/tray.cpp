#include "main/tray.h"

#include <chrono>
#include <functional>
#include <span>
#include <string>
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

// Nothing is saved at this point.
[[noreturn]] void quitProgram() {
    menulet::Exit();
    endProcess(0);
}

// A handler that runs on the thread that reports the click instead of queueing on the UI
// thread: a task there may be waiting for the player (an open message box), and neither
// quitting nor bringing the window back may wait behind it. Such handlers touch no program
// state and never wait for the UI thread, so any thread may run them.
struct AtOnce {
    void (*run)(App& app);
    App* app;
    void operator()() const { run(*app); }
};

// Showing only queues the request on the engine's thread; it never waits for the page.
void showWindow(App& app) { app.w->show(); }

[[noreturn]] void quitEntry(App&) { quitProgram(); }

}  // namespace

void traceTray(App& app) {
    std::vector<menulet::MenuItem> items = {
        {"显示界面", {}, AtOnce{showWindow, &app}},
        {"设置游戏路径", {}, [&app] { (void)onClickSetting(app); }},
        {},
        {"删除所有插件和插件配置", {}, [&app] { deleteAllAddonsAndSettings(app); }},
        {"删除所有插件配置", {}, [&app] { deleteAllSettings(app); }},
        {},
        {"退出", {}, AtOnce{quitEntry, &app}},
    };
    const std::string icon = resourceItem(kIconItem).value_or(std::string());
    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(icon.data()),
                                              icon.size());
    menulet::Initialize(component::kAppTitle, bytes, std::move(items),
                        [post = app.uiThread.dispatcher()](std::function<void()> handler) {
                            if (handler.target<AtOnce>() != nullptr)
                                handler();
                            else
                                post(std::move(handler));
                        });
    menulet::TrayLeftClick(AtOnce{showWindow, &app});

    app.hasStatusArea = menulet::HasStatusArea();
    if (!app.hasStatusArea) {
        log::info("no status area on this desktop: closing the window ends the program");
        app.w->setCloseAction(ui::CloseAction::EndProgram);
    }
}

void notifyUpdates(App& app, std::size_t count) {
    menulet::Notification notification;
    notification.Title = component::kAppTitle;
    notification.Body = fmt::format("有 {} 个插件可以升级", count);
    // It stays until the player acts on it: the updates wait as long.
    notification.Timeout = std::chrono::seconds(0);
    notification.Handler = AtOnce{showWindow, &app};
    const std::string body = notification.Body;
    menulet::Notify(std::move(notification));
    log::info("posted a notification: {}", body);
}

}  // namespace veltro
