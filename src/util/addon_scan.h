#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "util/toc_info.h"

namespace veltro {

// Reads the .toc files the pattern selects (the program passes "<AddOns>/*/*.toc") that give
// items: in each folder, of the folder's own files (flavour_toc.h) only the one the Classic
// Era client loads, and every other .toc file. Leaves out files that can't be read and
// add-ons that declare dependencies unless the catalogue stamped them, and sorts the rest
// stably by the bytes of their title keys. An error only for a malformed pattern.
std::expected<std::vector<TocInfo>, Error> ListAddons(std::string_view pattern);

// The pattern that selects the .toc files of every add-on folder in `addonsDir`,
// with the folder's own pattern characters escaped.
std::string addonsPattern(std::string_view addonsDir);

}  // namespace veltro
