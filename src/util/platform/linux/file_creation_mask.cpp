#include "util/platform/file_creation_mask.h"

#include <sys/stat.h>

#include <charconv>
#include <fstream>
#include <string>
#include <system_error>

namespace veltro::platform {

mode_t fileCreationMask() {
    // /proc reads the mask without touching it: umask() can only read it by setting it.
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (!line.starts_with("Umask:")) continue;
        const std::size_t start = line.find_first_not_of(" \t", 6);
        unsigned mask = 0;
        if (start == std::string::npos) break;
        const char* end = line.data() + line.size();
        if (std::from_chars(line.data() + start, end, mask, 8).ec == std::errc())
            return static_cast<mode_t>(mask & 0777);
        break;
    }
    // Older kernels: set and restore it. The mask in between is the strictest, so a file
    // another thread creates meanwhile is too closed, never too open.
    const mode_t mask = ::umask(0777);
    ::umask(mask);
    return mask;
}

}  // namespace veltro::platform
