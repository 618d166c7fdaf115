/*
 * Keeps the menu entries, handlers and notifications on the program's side and passes the native
 * half only titles, texts, pictures and numbers. A number is a position in a stored list, which is
 * how a later callback finds its handler again. Initialize and Notify therefore store their
 * records before the native half learns the numbers. Both release the state's lock before those
 * native calls, because the toolkit's callbacks take the same lock.
 */
#include "menulet/menulet.h"

#include <string>

#include "menulet/menulet_state.h"
#include "menulet/platform/native.h"

namespace veltro::menulet {
namespace {

// The picture reaches the native half only when it is a non-empty PNG-kind picture;
// otherwise the native half gets no kind and no bytes.
native::image nativeImage(const Image& image) {
    native::image out;
    if (image.Kind == "png" && !image.Bytes.empty()) {
        out.kind = image.Kind;
        out.bytes = image.Bytes;
    }
    return out;
}

}  // namespace

namespace detail {

State& state() {
    static State s;
    return s;
}

void deliver(const Dispatch& dispatch, std::function<void()> handler) {
    // Entries without a Handler end here; calling an empty std::function would throw.
    if (!handler) return;
    if (dispatch)
        dispatch(std::move(handler));
    else
        handler();
}

}  // namespace detail

void Initialize(std::string_view title, std::span<const std::uint8_t> image,
                std::vector<MenuItem> items, Dispatch dispatch) {
    // The status item comes first: the Qt half drops entries added before its menu exists.
    native::init(std::string(title), nativeImage(Image{"png", {image.begin(), image.end()}}));

    // Work on a copy: the callbacks read the stored list while entries are being added.
    std::vector<MenuItem> entries = items;
    {
        detail::State& s = detail::state();
        const std::lock_guard lock(s.mutex);
        s.menuItems = std::move(items);
        s.dispatch = std::move(dispatch);
    }
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const MenuItem& item = entries[i];
        // A separator uses up its index too: a title, an empty title and a title give the native
        // numbers 0 and 2, the positions in the stored list.
        if (item.Title.empty()) {
            native::add_separator_item();
            continue;
        }
        const bool disabled = item.Enabled ? !item.Enabled() : false;
        native::add_menu_item(static_cast<int>(i), item.Title, disabled);
    }
}

void TrayLeftClick(std::function<void()> handler) {
    detail::State& s = detail::state();
    const std::lock_guard lock(s.mutex);
    s.leftClick = std::move(handler);
}

void Exit() { native::exit_loop(); }

int Notify(Notification notification) {
    // These copies are taken before the move below empties the record; the native call needs them
    // after the lock is released.
    const native::image picture = nativeImage(notification.Image);
    const std::string title = notification.Title;
    const std::string body = notification.Body;
    const double timeout = notification.Timeout.count();
    int number = 0;
    {
        detail::State& s = detail::state();
        const std::lock_guard lock(s.mutex);
        // The size before the push is the new record's position, so the first notification gets 0.
        number = static_cast<int>(s.notifications.size());
        s.notifications.push_back(std::move(notification));
    }
    native::display_notification(number, title, body, picture, timeout);
    return number;
}

bool HasStatusArea() { return native::has_status_area(); }

}  // namespace veltro::menulet
