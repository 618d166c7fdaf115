#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "ui/value.h"

namespace veltro {

// The argument at `at` as a row index: a non-negative integer (a whole float or decimal
// text counts too); nothing when it is missing or is no such number.
std::optional<std::size_t> indexArgument(const std::vector<ui::Value>& args, std::size_t at);

// The argument at `at` as text; a missing argument or null reads as empty text.
std::string textArgument(const std::vector<ui::Value>& args, std::size_t at);

// The argument at `at` as the script would print it ("null", "1.5"), for the log; empty
// when it is missing.
std::string argumentText(const std::vector<ui::Value>& args, std::size_t at);

}  // namespace veltro
