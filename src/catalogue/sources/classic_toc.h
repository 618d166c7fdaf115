#pragma once

#include <string_view>

namespace veltro::catalogue::sources {

// Whether a .toc file's text declares the Classic Era client: an "## Interface:" line whose
// value, or one of whose comma-separated values, is a number from 11000 to 11999. How an
// archive taken as a release's only .zip (NewRelease::needsClassicToc) is confirmed: one of
// its .toc files must say so.
bool tocDeclaresClassicEra(std::string_view tocText);

}  // namespace veltro::catalogue::sources
