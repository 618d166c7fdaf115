#pragma once

// The portable half's state, shared by menulet.cpp and menulet_exports.cpp.

#include <functional>
#include <mutex>
#include <vector>

#include "menulet/menulet.h"

namespace veltro::menulet::detail {

// Written by the program's thread (Initialize, TrayLeftClick, Notify), read by the
// toolkit's thread in the callbacks. The mutex is held only to copy or change a field,
// never while a handler or the native half runs.
struct State {
    std::mutex mutex;
    std::vector<MenuItem> menuItems;  // an entry's number is its position
    std::function<void()> leftClick;
    std::vector<Notification> notifications;  // a notification's number is its position
    Dispatch dispatch;
};

State& state();

// Runs the handler where the program's handlers run.
void deliver(const Dispatch& dispatch, std::function<void()> handler);

}  // namespace veltro::menulet::detail
