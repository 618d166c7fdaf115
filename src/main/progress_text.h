#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace veltro {

// The update's progress bar value: written * 100 / total, truncated; 0 while no total is
// known.
std::int64_t progressPercent(std::int64_t written, std::int64_t total);

// The install button's text for a progress report ("已下载42%"); nothing while the length
// is unknown.
std::optional<std::string> progressText(std::int64_t current, std::int64_t total);

}  // namespace veltro
