#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "catalogue/store/records.h"

namespace veltro::catalogue {

// The catalogue's own categories, as a personal catalogue makes them on its first start and
// as the starting list's category numbers name them.
std::span<const Category> builtInCategories();

// Where an add-on goes when nothing says where: made by the sync when the catalogue has no
// category of this id.
inline constexpr std::int64_t kCatchAllCategory = 99;
Category catchAllCategory();

// A .toc's own word on its kind: "## X-Category:", else "## Category:" (or its enUS form),
// empty when it says nothing.
std::string tocCategory(std::string_view tocText);

// The built-in category a source's wording names ("Action Bars", "Bags & Inventory",
// "Unit Frames", WoWInterface's "Quests & Leveling", ...), by the words it holds, letter case
// ignored; nothing when no word is known.
std::optional<std::int64_t> categoryOfWording(std::string_view wording);

}  // namespace veltro::catalogue
