#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "util/toc_info.h"

namespace veltro {

// A category id or a search text as sent: white space removed at both ends; no value
// when nothing is left, since an empty one is never sent.
std::optional<std::string> trimmedRequestField(std::string_view text);

// The `names` field of the update check: "%s-%d" of Name and Ferrule_Version per
// installed add-on, in list order, joined with ","; no value for an empty list.
std::optional<std::string> checkListNames(std::span<const TocInfo> installed);

}  // namespace veltro
