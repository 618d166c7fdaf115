#pragma once

#include <string_view>

namespace veltro::catalogue::sources {

// The text of packaging/catalogue/sources.txt as it was when the program was built: the
// sources a personal catalogue starts from. Compiled in, so a build tree and an installed
// package find the same list without looking for a file.
std::string_view startingSourceList();

}  // namespace veltro::catalogue::sources
