#include "main/instance_name.h"

#include <fmt/format.h>

#include <cstdint>

#include "util/clean_path.h"

namespace veltro {

std::string windowInstanceName(unsigned userId, std::string_view home) {
    // FNV-1a: the same in every build, so a newer program finds an older one running.
    std::uint64_t hash = 14695981039346656037ULL;
    for (const char c : cleanPath(home)) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ULL;
    }
    return fmt::format("veltro-{}-{:016x}", userId, hash);
}

}  // namespace veltro
