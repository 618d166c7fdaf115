#pragma once

#include <cstdint>
#include <optional>

namespace veltro::platform {

// The bytes an unprivileged writer may still use on the file system that holds the existing
// `path`. Nothing when it cannot be measured; errno then says why.
std::optional<std::uint64_t> availableBytes(const char* path);

}  // namespace veltro::platform
