/*
 * Follows the kernel's link to the running program and cuts the file name off the path it gives.
 */
#include <unistd.h>

#include <climits>

#include "service/platform/executable_folder.h"

namespace veltro::platform {

std::string executableFolder() {
    char path[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path);
    // readlink cuts a long path silently, so a result filling the buffer is refused as possibly
    // incomplete.
    if (length <= 0 || static_cast<std::size_t>(length) >= sizeof path) return {};
    std::string out(path, static_cast<std::size_t>(length));
    const std::size_t slash = out.rfind('/');
    return slash == std::string::npos ? std::string() : out.substr(0, slash == 0 ? 1 : slash);
}

}  // namespace veltro::platform
