#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "ui/engine.h"

namespace veltro {

// The resource archive built into the program, as the window serves it (this://app/NAME).
// An archive that can't be opened is logged and serves nothing.
ui::ResourceProvider archiveProvider();

// One item of that archive; nothing when there is no such item.
std::optional<std::string> resourceItem(std::string_view name);

}  // namespace veltro
