#pragma once

#include <chrono>
#include <expected>
#include <string>
#include <string_view>

#include "base/error.h"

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

// How often the running program checks for updates (VELTRO_CHECK_MINUTES, default 30
// minutes); zero turns the check off. A value that is not a number of minutes is logged
// and the default used; one below 1 minute is logged and raised to 1 minute. Tests set
// the interval in milliseconds through VELTRO_TEST_CHECK_MS, which wins when it is a
// positive whole number.
std::chrono::milliseconds checkInterval();
// Reads a number of minutes: one or more ASCII digits, optionally a point and one or more
// digits, nothing else. A positive value is at least one millisecond, and at most a year
// (the timer's range); zero stays zero.
std::expected<std::chrono::milliseconds, Error> parseCheckMinutes(std::string_view text);

}  // namespace veltro
