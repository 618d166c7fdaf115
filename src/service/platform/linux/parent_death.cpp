#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include "service/platform/parent_death.h"

namespace veltro::platform {

bool endWithParent(pid_t parent) {
    if (::prctl(PR_SET_PDEATHSIG, SIGTERM) != 0) return false;
    // The parent may have died before the request was made: then it never fires.
    return ::getppid() == parent;
}

}  // namespace veltro::platform
