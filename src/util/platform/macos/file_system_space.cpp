#include "util/platform/file_system_space.h"

#include <sys/mount.h>
#include <sys/param.h>

namespace veltro::platform {

// statfs rather than statvfs: Darwin's statvfs counts blocks in 32 bits and so caps the
// answer on large volumes; statfs counts them in 64.
std::optional<std::uint64_t> availableBytes(const char* path) {
    struct statfs fs {};
    if (::statfs(path, &fs) != 0) return std::nullopt;
    return static_cast<std::uint64_t>(fs.f_bavail) * static_cast<std::uint64_t>(fs.f_bsize);
}

}  // namespace veltro::platform
