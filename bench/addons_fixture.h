#pragma once

#include <filesystem>
#include <string>

namespace veltro::bench {

// Writes an AddOns folder of `addons` add-ons with `tocsPerAddon` .toc files each, shaped
// like real ones: metadata lines, coloured titles, comments and a file list.
void writeAddonsFolder(const std::filesystem::path& dir, int addons, int tocsPerAddon);

// One realistic .toc text.
std::string tocText(int index);

}  // namespace veltro::bench
