#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace veltro::tool {

// The password: asked on the terminal without echo when standard input is one, else the
// first line of standard input. Nothing when standard input ends before a line.
std::optional<std::string> readPassword(std::string_view prompt);

}  // namespace veltro::tool
