#include "util/platform/file_creation_mask.h"

#include <sys/stat.h>

namespace veltro::platform {

mode_t fileCreationMask() {
    // umask() reads the mask only by setting it. The mask in between is the strictest, so
    // a file another thread creates meanwhile is too closed, never too open.
    const mode_t mask = ::umask(0777);
    ::umask(mask);
    return mask;
}

}  // namespace veltro::platform
