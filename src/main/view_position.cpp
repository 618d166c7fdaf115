/*
 * Reads the first argument of a call from the view, either as an item position or as text for the
 * log.
 */
#include "main/view_position.h"

#include <cmath>

#include "util/toc_reader.h"

namespace veltro {

std::optional<std::size_t> viewPosition(const std::vector<ui::Value>& args) {
    if (args.empty()) return std::nullopt;
    const ui::Value& v = args.front();
    std::optional<std::int64_t> n;
    if (v.isInteger()) {
        n = v.asInteger();
    } else if (v.isFloat()) {
        const double d = v.asFloat();
        // The bound comes before the cast, since converting a double outside the integer's range
        // is undefined. 3.0 gives 3; 3.5, NaN and 1e16 give nothing.
        if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 9.0e15)
            n = static_cast<std::int64_t>(d);
    } else if (v.isString()) {
        n = parseDecimal(v.asString());
    }
    if (!n || *n < 0) return std::nullopt;
    return static_cast<std::size_t>(*n);
}

std::string firstArgumentText(const std::vector<ui::Value>& args) {
    return args.empty() ? std::string() : args.front().text();
}

}  // namespace veltro
