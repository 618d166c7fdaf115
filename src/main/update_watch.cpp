#include "main/update_watch.h"

#include <mutex>
#include <thread>

#include "main/installed_list.h"
#include "util/logger.h"

namespace veltro {
namespace {

std::size_t shownUpdates(InstalledState& s) {
    std::lock_guard lock(s.mutex);
    return s.canUpdateSize;
}

void checkOnce(App& app, const UpdatesNotice& notice) {
    const std::size_t before = shownUpdates(app.installed);
    // fillAddonList serialises re-reads, so this never overlaps the refresh control's.
    const auto checked = fillAddonList(app, Reread::Yes);
    const std::size_t after = shownUpdates(app.installed);
    if (checked)
        log::info("update check: {} add-ons with an update before, {} after", before, after);
    else
        log::info("update check failed: {}; {} add-ons with an update before, {} after",
                  checked.error().text(), before, after);
    if (after > before && app.hasStatusArea) notice(after);
}

}  // namespace

void startUpdateWatch(App& app, std::chrono::milliseconds interval, UpdatesNotice notice) {
    if (interval.count() == 0) {
        log::info("update check off: VELTRO_CHECK_MINUTES is 0");
        return;
    }
    log::info("update check every {} ms", interval.count());
    runInBackground([&app, interval, notice = std::move(notice)] {
        auto next = std::chrono::steady_clock::now() + interval;
        for (;;) {
            std::this_thread::sleep_until(next);
            checkOnce(app, notice);
            // A check that took longer than the interval skips the turns it missed rather
            // than running them back to back.
            next += interval;
            if (const auto now = std::chrono::steady_clock::now(); next < now)
                next = now + interval;
        }
    });
}

}  // namespace veltro
