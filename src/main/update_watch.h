#pragma once

#include <chrono>
#include <cstddef>
#include <functional>

#include "main/app.h"

namespace veltro {

// What the watch does when a check finds more add-ons with an update than before it.
using UpdatesNotice = std::function<void(std::size_t count)>;

// Re-checks the installed add-ons for updates every `interval` on a background task of its
// own, the first time one interval from now (the loading sequence has checked at start),
// with the refresh control's re-read; zero starts nothing. After each check it compares
// the number of add-ons with an update (the view's update counter) with the number just
// before it; when it grew and there is a status area to show it, `notice` gets the new
// number. Logs one line per check. The task never ends: the process ends without it.
void startUpdateWatch(App& app, std::chrono::milliseconds interval, UpdatesNotice notice);

}  // namespace veltro
