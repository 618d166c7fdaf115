#include "main/installed_list.h"

#include "main/addon_journal.h"
#include "main/app.h"
#include "main/check_list.h"
#include "main/game_location.h"
#include "templates/layout_addons_list.h"
#include "util/addon_scan.h"
#include "util/logger.h"

namespace veltro {
namespace {

void render(App& app) {
    InstalledState& s = app.installed;
    if (auto r = app.view.eLocalAddonList->setHtml(templates::AddonList(s.tocList)); !r)
        log::error("#addon_list {}", r.error().text());
    const auto updates = s.tocCheckList ? s.tocCheckList->size() : 0;
    (void)app.view.eAddonsSize->setValue(ui::Value(static_cast<std::int64_t>(s.tocList.size())));
    (void)app.view.eCanUpdateSize->setValue(ui::Value(static_cast<std::int64_t>(updates)));
}

}  // namespace

std::expected<void, Error> fillAddonList(App& app, Reread reread) {
    InstalledState& s = app.installed;
    // Held across the check's request as well: one fill never overlaps another, so the
    // view always shows the list that the last fill committed.
    std::lock_guard lock(s.mutex);
    if (reread == Reread::Yes) {
        recoverInterruptedExtractions(getAddonsDir(app));
        auto scanned = ListAddons(addonsPattern(getAddonsDir(app)));
        std::vector<TocInfo> list = scanned ? std::move(*scanned) : std::vector<TocInfo>();
        auto checkList = getCheckListByNames(app, list);
        if (!checkList) {
            // The view keeps the old list, so the positions it hands back still name the
            // entries it shows.
            log::info(checkList.error().text());
            s.tocCheckList.reset();
            return std::unexpected(checkList.error());
        }
        s.tocList = std::move(list);
        s.tocCheckList = std::move(*checkList);
    }
    markEntries(s.tocList, s.tocCheckList ? &*s.tocCheckList : nullptr);
    orderByUpdate(s.tocList);
    render(app);
    return {};
}

}  // namespace veltro
