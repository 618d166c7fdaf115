#pragma once

#include <span>
#include <string_view>
#include <vector>

#include "util/toc_info.h"

namespace veltro {

// An update works per catalogue add-on, not per entry of the list: entries whose names
// match (addonKey) are one add-on, such as two .toc files of one folder, and one download
// replaces all of them.

// The entries that updating every marked add-on works on: for each add-on, its first
// marked entry, in list order.
std::vector<const TocInfo*> markedAddons(std::span<const TocInfo> list);

// The entry that an update of the add-on `name` works on: its first marked entry; null when
// none of its entries is marked.
const TocInfo* markedEntry(std::span<const TocInfo> list, std::string_view name);

}  // namespace veltro
