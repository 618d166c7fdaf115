/*
 * Binds the names the page's scripts call to functions that work on the shared App, one group for
 * each call. The handlers are thin: they pass the app and, where the operation reads them, the
 * script's arguments, and hand its value back to the script. Since they keep a reference to the
 * app, it must live as long as the window can call them.
 */
#include "main/bindings.h"

#include "main/addon_delete.h"
#include "main/addon_install.h"
#include "main/addon_update.h"
#include "main/addon_update_all.h"
#include "main/catalogue_view.h"
#include "main/game_location.h"
#include "main/game_start.h"
#include "main/links.h"
#include "main/login.h"
#include "main/settings_restore.h"

namespace veltro {

void registerOperations(App& app, OperationGroup group) {
    using Args = const std::vector<ui::Value>&;
    ui::Window& w = *app.w;
    // Defines the names of the requested group and no others, so a caller must ask for each group
    // whose names its scripts use.
    switch (group) {
        case OperationGroup::Main:
            w.define("register", [&app](Args) { return registerUser(app); });
            w.define("login", [&app](Args args) { return login(app, args); });
            w.define("onClickUpdate", [&app](Args args) { return onClickUpdate(app, args); });
            w.define("onClickDelete", [&app](Args args) { return onClickDelete(app, args); });
            // Does the scan and the service request before it returns, so the script waits for
            // both. The error is dropped here because `fillAddonList` has already logged it.
            w.define("onClickCheckUpdate", [&app](Args) {
                (void)fillAddonList(app, Reread::Yes);
                return ui::Value();
            });
            w.define("onClickAddonsDir", [&app](Args) { return onClickAddonsDir(app); });
            w.define("onClickJoinQQ", [&app](Args) { return onClickJoinQQ(app); });
            w.define("onClickRoaming", [&app](Args) { return onClickRoaming(app); });
            w.define("onClickWebsite", [&app](Args) { return onClickWebsite(app); });
            w.define("onClickStrategy", [&app](Args) { return onClickStrategy(app); });
            // The one handler that captures nothing, as opening an address needs no program state.
            w.define("openURI", [](Args args) { return openUriOperation(args); });
            w.define("onClickSetting", [&app](Args) { return onClickSetting(app); });
            w.define("onClickStartGame", [&app](Args) { return onClickStartGame(app); });
            w.define("onKeywordSearch", [&app](Args args) { return onKeywordSearch(app, args); });
            break;
        case OperationGroup::CatalogueRows:
            w.define("onClickAdd", [&app](Args args) { return onClickAdd(app, args); });
            w.define("onClickOpenDetail",
                     [&app](Args args) { return onClickOpenDetail(app, args); });
            break;
        case OperationGroup::Categories:
            w.define("onCategoryClick", [&app](Args args) { return onCategoryClick(app, args); });
            break;
        case OperationGroup::Own:
            w.define("onClickUpdateAll", [&app](Args args) { return onClickUpdateAll(app, args); });
            w.define("snapshotList", [&app](Args) { return snapshotList(app); });
            w.define("onClickRestore", [&app](Args args) { return onClickRestore(app, args); });
            break;
    }
}

}  // namespace veltro
