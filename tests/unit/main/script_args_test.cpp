/*
 * Checks the readers that turn a script call's loosely typed arguments into an index or a text,
 * and the building of a topic page's address.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "main/catalogue_view.h"
#include "main/script_args.h"

namespace veltro {
namespace {

TEST(IndexArgument, ReadsNonNegativeWholeNumbers) {
    struct Case {
        const char* name;
        std::vector<ui::Value> args;
        std::optional<std::size_t> index;
    };
    // What counts is the value, not its type: 2.0 and the text 7 are read, while 1.5 and -1 give
    // no index.
    const Case cases[] = {
        {"integer", {ui::Value(3)}, 3},
        {"zero", {ui::Value(0)}, 0},
        {"whole float", {ui::Value(2.0)}, 2},
        {"decimal text", {ui::Value("7")}, 7},
        {"negative", {ui::Value(-1)}, std::nullopt},
        {"fraction", {ui::Value(1.5)}, std::nullopt},
        {"text that is no number", {ui::Value("x")}, std::nullopt},
        {"null", {ui::Value::null()}, std::nullopt},
        {"missing", {}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(indexArgument(c.args, 0), c.index);
    }
}

TEST(TextArgument, ReadsMissingAndNullAsEmpty) {
    // Position 3 lies past these three arguments and must not be an error. Text isn't trimmed, so
    // the blanks around 5 stay.
    const std::vector<ui::Value> args = {ui::Value(" 5 "), ui::Value::null(), ui::Value(12)};
    EXPECT_EQ(textArgument(args, 0), " 5 ");
    EXPECT_EQ(textArgument(args, 1), "");
    EXPECT_EQ(textArgument(args, 2), "12");
    EXPECT_EQ(textArgument(args, 3), "");
}

TEST(TopicPageUrl, AppendsTopicAndTheIdWithMinusOne) {
    // The base already ends in a slash, so none is added.
    EXPECT_EQ(topicPageUrl("http://127.0.0.1:8717/", "123"), "http://127.0.0.1:8717/topic/123-1");
    EXPECT_EQ(topicPageUrl("https://example.test/base/", "0"),
              "https://example.test/base/topic/0-1");
}

}  // namespace
}  // namespace veltro
