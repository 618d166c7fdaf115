#pragma once

#include <cstddef>

#include "main/app.h"

namespace veltro {

// Builds the status-bar icon and its menu: show the window, choose the game location, the
// two bulk deletions, quit. Its handlers run on the program's UI thread, except showing the
// window (the entry and a left click) and quitting, which never wait behind it. Sets
// app.hasStatusArea; without a status area closing the window ends the program, since
// nothing else could bring a hidden window back. Called once, by start-up.
void traceTray(App& app);

// Posts a status-area notification that `count` add-ons can be updated; activating it
// shows the window at once, as the menu's entry does. Needs traceTray first.
void notifyUpdates(App& app, std::size_t count);

}  // namespace veltro
