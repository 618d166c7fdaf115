#include "password_prompt.h"

#include <fmt/format.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>

namespace veltro::tool {
namespace {

std::optional<std::string> readLine() {
    std::string line;
    if (!std::getline(std::cin, line) && line.empty()) return std::nullopt;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

}  // namespace

std::optional<std::string> readPassword(std::string_view prompt) {
    termios saved{};
    if (::isatty(STDIN_FILENO) != 1 || ::tcgetattr(STDIN_FILENO, &saved) != 0) return readLine();
    fmt::print(stderr, "{}", prompt);
    std::fflush(stderr);
    // Applied at once, not after a flush: a password typed or piped ahead must not be lost.
    termios quiet = saved;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    quiet.c_lflag |= ECHONL;
    (void)::tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
    auto line = readLine();
    (void)::tcsetattr(STDIN_FILENO, TCSANOW, &saved);
    return line;
}

}  // namespace veltro::tool
