#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "ui/value.h"

namespace veltro {

// The item position the view passes as an operation's first argument: a non-negative
// integer (a whole number, or its decimal text). Anything else names no item.
std::optional<std::size_t> viewPosition(const std::vector<ui::Value>& args);

// The first argument's text, for the log ("" without one).
std::string firstArgumentText(const std::vector<ui::Value>& args);

}  // namespace veltro
