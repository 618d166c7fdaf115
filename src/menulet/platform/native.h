#pragma once

// The native half of the status-bar host, as the portable half calls it. One
// implementation per platform (platform/qt/tray.cpp); tests link a recording one instead.
// Each function may be called from any thread; the native half does its work on the
// toolkit's own thread. None of them reports back; numbers come back through the
// callbacks of menulet_exports.h.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace veltro::menulet::native {

// A picture for the native half: no kind means no picture.
struct image {
    std::optional<std::string> kind;
    std::vector<std::uint8_t> bytes;
    std::int32_t length() const { return static_cast<std::int32_t>(bytes.size()); }
};

// Creates the status item with a 16 by 16 template picture from the bytes (whatever format
// the toolkit can read) and the title as its tooltip; it shows no text.
void init(const std::string& title, const image& picture);
// Adds an entry that reports `number` when chosen. Its enabled state is asked through
// tray_enabled each time the menu opens; `disabled` is only the state it starts with.
void add_menu_item(int number, const std::string& title, bool disabled);
void add_separator_item();
void clear_menu_items();
// Removes the delivered notifications, then stops the application's event loop.
void exit_loop();
// Runs the application's event loop until exit_loop; only on the toolkit's own thread.
void native_loop();
// Shows a notification that reports `number` when activated; a timeout above zero
// (seconds) withdraws it that long after delivery, zero keeps it.
void display_notification(int number, const std::string& title, const std::string& body,
                          const image& picture, double timeout);
void set_clipboard_string(const std::string& text);

// What the clipboard holds, looked at in this order: file paths, a PNG picture, a TIFF
// picture, text. At most one of them is filled.
struct clipboard_content {
    std::string text;
    image picture;
    std::vector<std::string> files;
};
clipboard_content get_clipboard_content();

// Whether the desktop has a status area that shows the item.
bool has_status_area();

}  // namespace veltro::menulet::native
