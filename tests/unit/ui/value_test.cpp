/*
 * Checks how a Value reads as text and how it compares. The texts follow JavaScript's string
 * conversion, while equality also looks at the kind, so two values that read alike can still
 * differ.
 */
#include "ui/value.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <limits>

namespace veltro::ui {
namespace {

TEST(Value, ReadAsTextLikeTheScript) {
    struct Case {
        const char* name;
        Value value;
        const char* text;
    };
    const Case cases[] = {
        {"undefined", Value(), "undefined"},
        {"null", Value::null(), "null"},
        {"true", Value(true), "true"},
        {"integer", Value(-42), "-42"},
        {"unsigned size", Value(std::size_t{7}), "7"},
        {"integral float", Value(3.0), "3"},
        {"fraction", Value(0.5), "0.5"},
        {"not a number", Value(std::numeric_limits<double>::quiet_NaN()), "NaN"},
        {"infinity", Value(-std::numeric_limits<double>::infinity()), "-Infinity"},
        {"string as it is", Value("中文 ok"), "中文 ok"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.value.text(), c.text);
    }
}

TEST(Value, KindsStayApart) {
    EXPECT_NE(Value(), Value::null());
    EXPECT_TRUE(Value().isNothing());
    EXPECT_TRUE(Value::null().isNothing());
    // Both sides read as "1", yet the integer and floating kinds are not equal.
    EXPECT_NE(Value(1), Value(1.0));
    EXPECT_NE(Value(true), Value(1));
    // A literal must become the string kind; a plain bool constructor would otherwise take it
    // through the pointer-to-bool conversion.
    EXPECT_EQ(Value("x"), Value(std::string("x")));
    EXPECT_TRUE(Value(true).isBool());
}

}  // namespace
}  // namespace veltro::ui
