#pragma once

// The status-bar host as the program uses it: a status item with a picture and a menu
// whose entries call back into the program, plus notifications.

#include <cstdint>
#include <functional>
#include <span>
#include <string_view>
#include <vector>

#include "menulet/menulet_generic.h"

namespace veltro::menulet {

// Hands a handler to the thread where the program's handlers run. Without one, handlers
// run on the thread that reports the click (the toolkit's own).
using Dispatch = std::function<void(std::function<void()> handler)>;

// Creates the status item with the picture and the title as its tooltip, then adds the
// entries in order: an empty title adds a separator. Every Handler (and the left-click
// and notification handlers) is handed to `dispatch`. Enabled functions are asked on the
// toolkit's thread each time the menu opens: they must answer at once and take no lock
// that program threads hold.
void Initialize(std::string_view title, std::span<const std::uint8_t> image,
                std::vector<MenuItem> items, Dispatch dispatch = {});

// What a left click on the status item does.
void TrayLeftClick(std::function<void()> handler);

// Stops the application's event loop (after removing delivered notifications).
void Exit();

// Shows the notification and answers its number.
int Notify(Notification notification);

// Whether the desktop shows the status item at all; without a status area nothing on
// screen reaches the menu.
bool HasStatusArea();

}  // namespace veltro::menulet
