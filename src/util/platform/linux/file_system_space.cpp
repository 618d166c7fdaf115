/*
 * Multiplies the blocks open to unprivileged users by the fragment size; a failed statvfs gives
 * nullopt, not zero.
 */
#include "util/platform/file_system_space.h"

#include <sys/statvfs.h>

namespace veltro::platform {

std::optional<std::uint64_t> availableBytes(const char* path) {
    struct statvfs fs {};
    if (::statvfs(path, &fs) != 0) return std::nullopt;
    return static_cast<std::uint64_t>(fs.f_bavail) * static_cast<std::uint64_t>(fs.f_frsize);
}

}  // namespace veltro::platform
