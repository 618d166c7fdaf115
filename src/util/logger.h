#pragma once

#include <fmt/format.h>

#include <functional>
#include <string_view>

namespace veltro::log {

enum class Level { Info, Error, Fatal };

// One line per call on standard error: local time, level, message, the message's line
// breaks and other controls escaped (log_text.h). The same line also goes to the log file
// once one is set (log_file.h).
void info(std::string_view message);
void error(std::string_view message);
// Writes the line and ends the process with exit status 1.
[[noreturn]] void fatal(std::string_view message);

template <typename... Args>
void info(fmt::format_string<Args...> format, Args&&... args) {
    info(std::string_view(fmt::format(format, std::forward<Args>(args)...)));
}
template <typename... Args>
void error(fmt::format_string<Args...> format, Args&&... args) {
    error(std::string_view(fmt::format(format, std::forward<Args>(args)...)));
}

// Test seam: while a sink is set, messages go to it instead of standard error
// (fatal still ends the process). An empty function restores standard error.
using Sink = std::function<void(Level, std::string_view message)>;
void setSink(Sink sink);

std::string_view levelName(Level level);

}  // namespace veltro::log
