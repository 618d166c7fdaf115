#pragma once

#include <string>
#include <string_view>

namespace veltro {

// Lexical cleaning, without looking at the file system: repeated "/" folded, "." elements
// dropped, ".." removes the element before it (dropped at the start of an absolute path,
// kept at the start of a relative one), no trailing "/". An empty result is ".".
std::string cleanPath(std::string_view path);

// Concatenation with one "/" between the parts, then cleaning: joinPath("dest", "/abs/x")
// is "dest/abs/x". Empty parts are left out.
std::string joinPath(std::string_view a, std::string_view b);

// Everything before the last "/" (cleaned), "." when there is none.
std::string dirName(std::string_view path);
// The last element of the cleaned path.
std::string baseName(std::string_view path);

}  // namespace veltro
