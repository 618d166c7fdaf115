#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace veltro {

// Splits a command line into words the way a POSIX shell does, without expanding anything:
// blanks separate words, single quotes keep everything literally, double quotes keep all but
// a backslash before $ ` " \ or a newline, and a backslash outside quotes keeps the next
// character. An unterminated quote or a trailing lone backslash is refused.
std::expected<std::vector<std::string>, Error> splitWords(std::string_view line);

}  // namespace veltro
