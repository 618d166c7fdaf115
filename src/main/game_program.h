#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "base/error.h"

namespace veltro {

// Whether the chosen game location is a Windows game program (Wow.exe, WowClassic.exe or
// World of Warcraft.exe) that runs through Wine. Always false where the game is a native
// application (macOS).
bool isWindowsGameProgram(std::string_view path);

// Starts the game at `exe` without waiting for it. A Windows game program runs as the game
// command's words (no shell involved) followed by its path, in the folder that holds it;
// anything else is handed to the opener.
std::expected<void, Error> startGameProgram(const std::string& exe);

// What the window tells the player when the game command could not be started: that the
// game cannot start and which setting names the launcher, then the reason on its own line.
std::string gameLauncherFailureText(const Error& error);

}  // namespace veltro
