/*
 * Turns two counts into a whole percentage; 2 of 3 gives 66, as integer division drops the
 * remainder.
 */
#include "main/progress_text.h"

#include <fmt/format.h>

namespace veltro {

std::int64_t progressPercent(std::int64_t written, std::int64_t total) {
    return total > 0 ? written * 100 / total : 0;
}

std::optional<std::string> progressText(std::int64_t current, std::int64_t total) {
    // Also keeps the division below from dividing by zero.
    if (total <= 0) return std::nullopt;
    return fmt::format("已下载{}%", current * 100 / total);
}

}  // namespace veltro
