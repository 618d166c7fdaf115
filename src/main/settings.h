#pragma once

#include <string>

namespace veltro {

// Settings: compiled-in defaults that an environment variable overrides when set and not
// empty. The service base URL is the service layer's (serviceBaseUrl).

// The chat group's join page (VELTRO_GROUP_URL).
std::string groupUrl();
// The command that opens addresses and paths with the system (VELTRO_OPEN_COMMAND).
std::string openCommand();
// The command a Windows game program runs under, split into words like a shell's command
// line (VELTRO_GAME_COMMAND, default "wine").
std::string gameCommand();
// The folder downloads go to: $TMPDIR (or /tmp when empty or unset) joined with
// "veltro-download".
std::string downloadFolder();

}  // namespace veltro
