/*
 * Turns a Value into script-style text, testing for each other type first so that only a double
 * remains.
 */
#include "ui/value.h"

#include <fmt/format.h>

#include <cmath>

namespace veltro::ui {

std::string Value::text() const {
    if (isUndefined()) return "undefined";
    if (isNull()) return "null";
    if (isBool()) return asBool() ? "true" : "false";
    if (isInteger()) return std::to_string(asInteger());
    if (isString()) return asString();
    const double d = asFloat();
    // NaN and the infinities go first because fmt would print "nan" and "inf".
    if (std::isnan(d)) return "NaN";
    if (std::isinf(d)) return d > 0 ? "Infinity" : "-Infinity";
    // Scripts print integral numbers below 1e21 without exponent or fraction.
    if (d == std::trunc(d) && std::fabs(d) < 1e21) return fmt::format("{:.0f}", d);
    return fmt::format("{}", d);
}

}  // namespace veltro::ui
