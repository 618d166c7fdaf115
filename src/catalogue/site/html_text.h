#pragma once

#include <string>
#include <string_view>

namespace veltro::catalogue {

// `text` with the five characters that HTML gives a meaning written as references.
std::string escapeHtml(std::string_view text);

}  // namespace veltro::catalogue
