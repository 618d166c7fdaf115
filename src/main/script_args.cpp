/*
 * Reads script arguments by position; each function checks the position against the list's size
 * before touching the element, so short lists are fine.
 */
#include "main/script_args.h"

#include <cmath>

#include "util/decimal.h"

namespace veltro {

std::optional<std::size_t> indexArgument(const std::vector<ui::Value>& args, std::size_t at) {
    if (at >= args.size()) return std::nullopt;
    const ui::Value& arg = args[at];
    std::optional<std::int64_t> number;
    if (arg.isInteger()) {
        number = arg.asInteger();
    } else if (arg.isFloat()) {
        const double d = arg.asFloat();
        // Doubles of this size hold whole numbers exactly and fit the integer type: 3.0 becomes 3,
        // while 3.5 and NaN leave the number unset.
        if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 9.0e15) {
            number = static_cast<std::int64_t>(d);
        }
    } else if (arg.isString()) {
        number = parseDecimal(arg.asString());
    }
    // Negative values must go before the cast, which would turn -1 into a huge index.
    if (!number || *number < 0) return std::nullopt;
    return static_cast<std::size_t>(*number);
}

std::string textArgument(const std::vector<ui::Value>& args, std::size_t at) {
    if (at >= args.size() || args[at].isNothing()) return {};
    return args[at].text();
}

std::string argumentText(const std::vector<ui::Value>& args, std::size_t at) {
    return at < args.size() ? args[at].text() : std::string();
}

}  // namespace veltro
