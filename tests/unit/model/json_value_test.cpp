/*
 * Checks that parseJson goes by the length of its text and not by a terminating NUL, both when
 * text after the value is rejected and when it is ignored.
 */
#include "model/json_value.h"

#include <gtest/gtest.h>

#include <string>

namespace veltro {
namespace {

using namespace std::string_literals;

TEST(JsonValue, NulByteIsNoEndOfText) {
    struct Case {
        const char* name;
        std::string text;
        TrailingText trailing;
        bool parses;
    };
    // The s suffix keeps the embedded NULs and whatever follows them. Ignoring trailing text helps
    // only once the value is complete, so the array broken by a NUL still fails.
    const Case cases[] = {
        {"strict: text after a NUL", "{\"a\":1}\0 x"s, TrailingText::Rejected, false},
        {"strict: NUL after the value", "{}\0"s, TrailingText::Rejected, false},
        {"strict: NUL after a string", "\";\"\0\3\0:i-g"s, TrailingText::Rejected, false},
        {"strict: white space after the value", "{} \n"s, TrailingText::Rejected, true},
        {"strict: NUL inside a string", "\"a\0b\""s, TrailingText::Rejected, false},
        {"lenient: NUL after the value", "{\"a\":1}\0 x"s, TrailingText::Ignored, true},
        {"lenient: NUL inside the value", "[1,\0 2]"s, TrailingText::Ignored, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(parseJson(c.text, c.trailing).has_value(), c.parses);
    }
}

}  // namespace
}  // namespace veltro
