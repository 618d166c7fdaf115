#pragma once

#include <expected>
#include <string_view>

#include "base/error.h"

namespace veltro {

// Writes "\r\nSET realmlist <address>" into realmlist.wtf beside the game application
// (replacing it) and appends the same line to WTF/Config.wtf. An address holding a control
// character is refused: it would add lines of its own to the game's configuration.
std::expected<void, Error> WriteRealMList(std::string_view gameApp, std::string_view address);

}  // namespace veltro
