#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "base/error.h"

namespace veltro {

// The archive's file name in the download folder: the last non-empty element of the
// unsigned path. An empty name, "." or ".." is refused, so the download stays inside its
// folder.
std::expected<std::string, Error> archiveFileName(std::string_view unsignedPath);

}  // namespace veltro
