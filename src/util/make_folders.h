#pragma once

#include <sys/types.h>

#include <expected>
#include <string>

#include "base/error.h"

namespace veltro {

// Creates `path` and every missing folder above it, each new one with `mode` before the
// process's file-creation mask. A folder that already exists is left as it is.
std::expected<void, Error> makeFolders(const std::string& path, mode_t mode = 0777);

}  // namespace veltro
