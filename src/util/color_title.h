#pragma once

#include <string>
#include <string_view>

namespace veltro {

// The game's colour codes (|cAARRGGBB ... |r) as coloured spans; the title lower-cased.
std::string colorTitle(std::string_view title);

}  // namespace veltro
