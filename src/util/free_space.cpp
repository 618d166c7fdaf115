#include "util/free_space.h"

#include <sys/statvfs.h>

#include <cerrno>

#include "util/clean_path.h"

namespace veltro {

std::optional<std::uint64_t> freeSpaceAt(const std::string& path) {
    std::string at = cleanPath(path);
    for (;;) {
        struct statvfs fs {};
        if (::statvfs(at.c_str(), &fs) == 0) {
            return static_cast<std::uint64_t>(fs.f_bavail) *
                   static_cast<std::uint64_t>(fs.f_frsize);
        }
        if (errno != ENOENT) return std::nullopt;
        const std::string parent = dirName(at);
        if (parent == at) return std::nullopt;
        at = parent;
    }
}

}  // namespace veltro
