#include "main/installed_list.h"

#include "addons/check_list.h"
#include "addons/installed_scan.h"
#include "main/app.h"
#include "main/game_location.h"
#include "templates/layout_addons_list.h"
#include "util/logger.h"

namespace veltro {
namespace {

// Marks, orders and renders the current list; the caller holds the list's lock.
void render(App& app) {
    InstalledState& s = app.installed;
    markEntries(s.tocList, s.tocCheckList ? &*s.tocCheckList : nullptr);
    orderByUpdate(s.tocList);
    if (auto r = app.view.eLocalAddonList->setHtml(templates::AddonList(s.tocList)); !r)
        log::error("#addon_list {}", r.error().text());
    const auto updates = s.tocCheckList ? s.tocCheckList->size() : 0;
    s.canUpdateSize = updates;
    (void)app.view.eAddonsSize->setValue(ui::Value(static_cast<std::int64_t>(s.tocList.size())));
    (void)app.view.eCanUpdateSize->setValue(ui::Value(static_cast<std::int64_t>(updates)));
}

std::uint64_t currentGeneration(InstalledState& s) {
    std::lock_guard lock(s.mutex);
    return s.generation;
}

}  // namespace

std::expected<void, Error> fillAddonList(App& app, Reread reread) {
    InstalledState& s = app.installed;
    if (reread == Reread::No) {
        std::lock_guard lock(s.mutex);
        ++s.generation;
        render(app);
        return {};
    }
    std::lock_guard reading(s.rereadMutex);
    for (;;) {
        const std::uint64_t seen = currentGeneration(s);
        std::vector<TocInfo> list = scanInstalled(getAddonsDir(app));
        auto checkList = getCheckListByNames(app.catalogue, list);

        std::lock_guard lock(s.mutex);
        if (!checkList) {
            log::info(checkList.error().text());
            s.tocCheckList.reset();
            // A view that shows add-ons keeps them, so the positions it hands back still
            // name the entries it shows. One that shows none (a first start without the
            // catalogue) shows the scan without marks: its positions are the scan's own.
            if (!s.tocList.empty()) return std::unexpected(checkList.error());
            if (s.generation != seen) continue;
            s.tocList = std::move(list);
            render(app);
            return std::unexpected(checkList.error());
        }
        // An update, install or delete since the scan: the scan may still hold an add-on
        // that is gone, or miss one that came, so it is not applied.
        if (s.generation != seen) continue;
        s.tocList = std::move(list);
        s.tocCheckList = std::move(*checkList);
        render(app);
        return {};
    }
}

}  // namespace veltro
