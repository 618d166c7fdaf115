#include "main/app_update_check.h"

#include "component/messagebox.h"
#include "main/end_process.h"
#include "main/game_location.h"
#include "main/open_uri.h"
#include "util/logger.h"

namespace veltro {
namespace {

// Web addresses only: the page comes from the service.
void openReleasePage(const std::string& webUrl) {
    if (auto opened = openWebAddress(webUrl); !opened) log::info(opened.error().text());
}

// Asks for the game location when none is stored or nothing exists at the stored path;
// any other answer of the system (a permission error, say) leaves it alone.
void ensureGameLocation(App& app) {
    const std::string path = app.config.get().LocalEXEPath;
    if (path.empty() || nothingAt(path)) selectGameLocation(app);
}

}  // namespace

UpdateOffer updateOffer(const Update& update, std::int64_t ownVersion) {
    if (update.VersionCode <= ownVersion) return UpdateOffer::None;
    return update.ForceUp != 0 ? UpdateOffer::Forced : UpdateOffer::Optional;
}

void check(App& app) {
    const auto reply = app.catalogue.checkUpdate();
    if (reply.failed()) {
        component::notice(*app.w, reply.firstError().text(), component::kWarning);
        return;
    }
    const Update& update = reply.envelope.Data;
    const std::string title = "新版本！" + update.VersionName;
    switch (updateOffer(update)) {
        case UpdateOffer::None:
            break;
        case UpdateOffer::Forced:
            component::notice(*app.w, update.Comment + "\n\n当前版本已过期，将前往更新",
                              component::kInformation, title);
            openReleasePage(update.WebUrl);
            log::info("forced update to {}: exiting", update.VersionName);
            endProcess(0);
        case UpdateOffer::Optional:
            if (component::ask(*app.w, update.Comment + "\n\n前往更新？", component::kQuestion,
                               title))
                openReleasePage(update.WebUrl);
            break;
    }
    ensureGameLocation(app);
}

}  // namespace veltro
