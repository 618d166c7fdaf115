/*
 * Turns the numbers the native half reports back into the stored handlers. Each callback copies
 * what it needs under the state's lock and runs or hands on the copy only after releasing it, so a
 * handler may itself call Notify or TrayLeftClick without deadlocking on the non-recursive mutex.
 */
#include "menulet/menulet_exports.h"

#include <cstddef>
#include <functional>
#include <mutex>

#include "menulet/menulet_state.h"
#include "util/logger.h"

namespace veltro::menulet {
namespace {

// A number the native half was never given (it only reports those it was given) is
// logged and changes nothing.
bool inRange(int number, std::size_t size) {
    return number >= 0 && static_cast<std::size_t>(number) < size;
}

}  // namespace

void tray_callback(int number) {
    detail::State& s = detail::state();
    std::function<void()> handler;
    Dispatch dispatch;
    {
        const std::lock_guard lock(s.mutex);
        dispatch = s.dispatch;
        if (number < 0) {
            // Empty until TrayLeftClick has been called; deliver then does nothing.
            handler = s.leftClick;
        } else if (inRange(number, s.menuItems.size())) {
            handler = s.menuItems[static_cast<std::size_t>(number)].Handler;
        } else {
            log::info("tray: no menu entry {}", number);
            return;
        }
    }
    detail::deliver(dispatch, std::move(handler));
}

int tray_enabled(int number) {
    detail::State& s = detail::state();
    std::function<bool()> enabled;
    {
        const std::lock_guard lock(s.mutex);
        // An unknown number answers 0, so nothing can be chosen, whereas a known entry without an
        // Enabled function answers 1 below.
        if (!inRange(number, s.menuItems.size())) return 0;
        enabled = s.menuItems[static_cast<std::size_t>(number)].Enabled;
    }
    if (!enabled) return 1;
    // Runs on the calling thread rather than through the dispatch, because the menu needs the
    // answer before it opens.
    return enabled() ? 1 : 0;
}

void notification_callback(int number) {
    // Unlike in tray_callback, a negative number has no meaning here.
    if (number < 0) {
        log::info("notificationId < 0: {}", number);
        return;
    }
    detail::State& s = detail::state();
    std::function<void()> handler;
    Dispatch dispatch;
    {
        const std::lock_guard lock(s.mutex);
        if (!inRange(number, s.notifications.size())) {
            log::info("tray: no notification {}", number);
            return;
        }
        handler = s.notifications[static_cast<std::size_t>(number)].Handler;
        dispatch = s.dispatch;
    }
    detail::deliver(dispatch, std::move(handler));
}

}  // namespace veltro::menulet
