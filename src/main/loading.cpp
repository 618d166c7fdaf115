#include "main/loading.h"

#include "main/login.h"
#include "util/logger.h"

namespace veltro {
namespace {

// One step after another; a failing step does not stop the next.
void loadingSequence(App& app) {
    log::info("加载用户中....");
    loadUser(app);
    log::info("加载本地插件....");
    (void)fillAddonList(app, Reread::Yes);
}

}  // namespace

void initData(App& app) {
    app.config.loadLocalConfig();
    runInBackground([&app] { loadingSequence(app); });
}

}  // namespace veltro
