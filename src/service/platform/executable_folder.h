#pragma once

#include <string>

namespace veltro::platform {

// The folder of the running program's executable (links resolved), empty when unknown.
std::string executableFolder();

}  // namespace veltro::platform
