/*
 * Measures the space at a path, climbing to the parent for as long as the path does not exist.
 */
#include "util/free_space.h"

#include <cerrno>

#include "util/clean_path.h"
#include "util/platform/file_system_space.h"

namespace veltro {

std::optional<std::uint64_t> freeSpaceAt(const std::string& path) {
    std::string at = cleanPath(path);
    for (;;) {
        if (const auto bytes = platform::availableBytes(at.c_str())) return bytes;
        if (errno != ENOENT) return std::nullopt;
        const std::string parent = dirName(at);
        // The top is its own parent; without this test the loop would not end.
        if (parent == at) return std::nullopt;
        at = parent;
    }
}

}  // namespace veltro
