#include <unistd.h>

#include "service/platform/parent_death.h"

namespace veltro::platform {

// macOS has no parent-death signal: the child watches the end of the pipe it is handed
// (--parent-pipe FD), which reads as closed once the parent is gone, however it went.
bool endWithParent(pid_t parent) { return ::getppid() == parent; }

}  // namespace veltro::platform
