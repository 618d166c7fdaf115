#pragma once

#include <sys/types.h>

namespace veltro::platform {

// The process's file-creation mask (umask), read without changing it for other threads
// where the system allows.
mode_t fileCreationMask();

}  // namespace veltro::platform
