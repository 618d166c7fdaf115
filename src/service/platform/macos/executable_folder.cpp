/*
 * Asks the loader for the program's path, resolves it with realpath and keeps the part before the
 * file name.
 */
#include <mach-o/dyld.h>
#include <stdlib.h>

#include <climits>
#include <cstdint>
#include <vector>

#include "service/platform/executable_folder.h"

namespace veltro::platform {

std::string executableFolder() {
    // With a size of 0 the first call fails, but it stores the size the buffer needs.
    std::uint32_t size = 0;
    (void)_NSGetExecutablePath(nullptr, &size);
    std::vector<char> path(size + 1, '\0');
    if (_NSGetExecutablePath(path.data(), &size) != 0) return {};
    char resolved[PATH_MAX];
    if (::realpath(path.data(), resolved) == nullptr) return {};
    std::string out(resolved);
    const std::size_t slash = out.rfind('/');
    return slash == std::string::npos ? std::string() : out.substr(0, slash == 0 ? 1 : slash);
}

}  // namespace veltro::platform
