#pragma once

#include <string>
#include <string_view>

namespace veltro {

// The folder that holds the game application at `exePath`; empty while none is chosen.
std::string gameFolderOf(std::string_view exePath);

// The game folder joined with Interface/AddOns ("Interface/AddOns" with no game location).
std::string addonsDirOf(std::string_view exePath);

}  // namespace veltro
