#pragma once

// The callbacks the native half reports through, by number. They may be called on any
// thread (the toolkit's own, in practice) and never wait for the program's handlers.

namespace veltro::menulet {

// A negative number is a left click on the status item; any other chooses that entry.
void tray_callback(int number);
// 1 when the entry can be chosen now, else 0.
int tray_enabled(int number);
// A notification was activated.
void notification_callback(int number);

}  // namespace veltro::menulet
