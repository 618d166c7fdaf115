#include "main/instance_name.h"

#include <fmt/format.h>

#include <cstdint>

#include "util/clean_path.h"

namespace veltro {
namespace {

// A local socket's path must fit the system's address (104 bytes on macOS), ".socket" too.
constexpr std::size_t kLongestSocketPath = 96;

std::string userAndHome(unsigned userId, std::string_view home) {
    // FNV-1a: the same in every build, so a newer program finds an older one running.
    std::uint64_t hash = 14695981039346656037ULL;
    for (const char c : cleanPath(home)) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ULL;
    }
    return fmt::format("veltro-{}-{:016x}", userId, hash);
}

}  // namespace

WindowInstance windowInstance(unsigned userId, std::string_view home, std::string_view runtimeDir) {
    WindowInstance instance{"/tmp", userAndHome(userId, home)};
    if (runtimeDir.starts_with('/') &&
        runtimeDir.size() + instance.name.size() + 9 <= kLongestSocketPath)
        instance.folder = std::string(runtimeDir);
    return instance;
}

}  // namespace veltro
