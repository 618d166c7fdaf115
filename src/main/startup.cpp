#include "main/startup.h"

#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "main/app.h"
#include "main/bindings.h"
#include "main/end_on_signal.h"
#include "main/end_process.h"
#include "main/instance_name.h"
#include "main/loading.h"
#include "main/resources.h"
#include "main/settings.h"
#include "main/tray.h"
#include "main/update_watch.h"
#include "templates/layout_main.h"
#include "ui/single_instance.h"
#include "util/log_file.h"
#include "util/logger.h"

namespace veltro {
namespace {

constexpr std::string_view kCaption = "Veltro for 经典旧世var Beta 0.14.3";

// Looks up the unique element with the id; a missing or repeated id ends start-up.
bool lookUp(const ui::Element& root, std::string_view id, std::optional<ui::Element>& out) {
    auto found = root.select("#" + std::string(id));
    if (!found) {
        log::error("#{} {}", id, found.error().text());
        return false;
    }
    out = *found;
    return true;
}

}  // namespace

std::optional<int> startUp(App& app, ui::Engine& engine, const std::string& html) {
    ui::WindowOptions options;
    options.flags = ui::kWindowMain | ui::kWindowTitleBar;
    options.frame = {0, 0, 900, 600};
    options.dispatch = app.uiThread.dispatcher();
    options.styleSheets = {"css/extras.css"};
    auto window = engine.createWindow(std::move(options));
    if (!window) log::fatal("Sciter CreateWindow failed");
    app.w = *window;

    app.w->serve(archiveProvider());
    (void)app.w->loadHtml(html);

    auto root = app.w->root();
    if (!root) log::fatal(fmt::format("get root element failed: {}", root.error().text()));
    ViewHandles& v = app.view;
    v.root = *root;

    // A view without one of its fixed elements is unusable: stop before the window shows,
    // and say so in the exit status.
    if (!lookUp(*v.root, "addon_list", v.eLocalAddonList) ||
        !lookUp(*v.root, "addonsSize", v.eAddonsSize) ||
        !lookUp(*v.root, "canUpdateSize", v.eCanUpdateSize))
        return 1;
    registerOperations(app, OperationGroup::Main);
    if (!lookUp(*v.root, "categoryAddons", v.eOnLineAddonList)) return 1;
    registerOperations(app, OperationGroup::CatalogueRows);
    if (!lookUp(*v.root, "categoryList", v.eCategoryList)) return 1;
    registerOperations(app, OperationGroup::Categories);
    if (!lookUp(*v.root, "crtCat", v.eCrtCat) ||
        !lookUp(*v.root, "keywordSearch", v.eKeywordSearch))
        return 1;
    registerOperations(app, OperationGroup::Own);
    // The program's own controls; the window works without them.
    if (auto added = app.w->addScript("tiscript/extras.tis"); !added)
        log::error("tiscript/extras.tis {}", added.error().text());

    app.w->show();
    endOnSignalAfterRunningWork();
    initData(app);
    traceTray(app);
    startUpdateWatch(app, checkInterval(),
                     [&app](std::size_t count) { notifyUpdates(app, count); });
    return std::nullopt;
}

namespace {

// A player who starts the window from the menu sees no standard error: the log goes to a
// file of ours as well.
void openLogFile() {
    const std::string path = log::logFilePath();
    if (path.empty()) return;
    if (auto opened = log::alsoWriteToFile(path); !opened)
        log::info("log file: {}", opened.error().text());
    else
        log::info("log file {}", path);
}

}  // namespace

int runProgram() {
    openLogFile();
    ui::EngineOptions options;
    options.debug = false;
    options.scriptEval = false;
    options.fileAccess = false;
    options.socketIo = true;
    auto engine = ui::Engine::start(options);
    if (!engine) log::fatal(engine.error().text());

    // Never destroyed: at exit, background tasks may still use it.
    App& app = *new App();
    // One window per configuration: a second start brings the first to the front instead.
    const char* home = std::getenv("HOME");
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    const WindowInstance instance =
        windowInstance(::getuid(), home != nullptr ? home : "", runtime != nullptr ? runtime : "");
    const auto role = ui::claimInstance(instance.folder, instance.name, [&app] {
        app.uiThread.post([&app] {
            log::info("the program was started again: showing the window");
            if (app.w) app.w->show();
        });
    });
    if (!role) log::error("single window not ensured: {}", role.error().text());
    if (role && *role == ui::InstanceRole::Other) {
        log::info("the program runs already; its window was brought to the front");
        endProcess(0);
    }
    app.engine = std::move(*engine);
    app.uiThread.post([&app] {
        const auto status = startUp(app, *app.engine, templates::MainUI(kCaption));
        if (status) app.engine->quit(*status);
    });
    endProcess(app.engine->run());
}

}  // namespace veltro
