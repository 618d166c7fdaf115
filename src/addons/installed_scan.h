#pragma once

#include <string>
#include <vector>

#include "util/toc_info.h"

namespace veltro {

// The installed add-ons of an AddOns folder, read after what a kill cut short there has
// been finished (recoverInterruptedExtractions). An unreadable folder lists nothing.
std::vector<TocInfo> scanInstalled(const std::string& addonsDir);

}  // namespace veltro
