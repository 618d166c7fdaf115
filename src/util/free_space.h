#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace veltro {

// The bytes an unprivileged writer may still use on the file system that holds `path`, or,
// when `path` does not exist yet, its nearest existing parent. Nothing when it cannot be
// measured.
std::optional<std::uint64_t> freeSpaceAt(const std::string& path);

}  // namespace veltro
