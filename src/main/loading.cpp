#include "main/loading.h"

#include "addons/snapshot_settings.h"

#include "main/advertisements.h"
#include "main/app_update_check.h"
#include "main/catalogue_view.h"
#include "main/game_location.h"
#include "main/login.h"
#include "service/personal_catalogue.h"
#include "util/logger.h"

namespace veltro {
namespace {

// A catalogue address on this machine with nothing behind it gets the personal catalogue,
// started once and kept for the program's lifetime (it ends with the process).
void startPersonalCatalogueOnce() {
    static const PersonalCatalogue personal = [] {
        PersonalCatalogue started = startPersonalCatalogue(personalCatalogueOptions());
        if (started.state == PersonalCatalogueState::Started ||
            started.state == PersonalCatalogueState::NotStarted)
            log::info("personal catalogue: {}", started.detail);
        return started;
    }();
}

// One step after another; a failing step does not stop the next.
void loadingSequence(App& app) {
    // Before anything else can start a snapshot or a restore of its own.
    removeSnapshotLeftovers(gameFolder(app));
    startPersonalCatalogueOnce();
    log::info("检查更新中....");
    check(app);
    log::info("加载用户中....");
    loadUser(app);
    log::info("加载本地插件....");
    (void)fillAddonList(app, Reread::Yes);
    log::info("加载线上插件分类....");
    (void)fillCategories(app);
    log::info("加载推荐列表....");
    fillAddonsByCatId(app, "-1", "推荐");
    fillAdvs(app, {
                      {"PC客户端顶部广告", ".header-center-adv"},
                      {"PC客户端底部广告", ".footer-adv"},
                      {"PC客户端服务器列表广告", ".server_list"},
                  });
}

}  // namespace

void initData(App& app) {
    app.config.loadLocalConfig();
    runInBackground([&app] { loadingSequence(app); });
}

}  // namespace veltro
