#pragma once

#include <sys/types.h>

namespace veltro::platform {

// Runs in a child between fork and exec (async-signal-safe calls only): arranges that the
// child is sent SIGTERM when the thread that forked it ends, which happens at the latest
// when the parent process ends however it ends (a kill -9 included). Where the system has
// no such request (macOS) it does nothing, and the child watches the pipe it is handed
// instead. Returns false when the parent `parent` is already gone.
bool endWithParent(pid_t parent);

}  // namespace veltro::platform
