/*
 * Runs splitWords over tables of command lines: one test compares the resulting words, the other
 * the exact error text for lines that end inside a quote or after a backslash. Rows are
 * independent, and SCOPED_TRACE names the failing one.
 */
#include "util/word_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace veltro {
namespace {

using Words = std::vector<std::string>;

TEST(WordList, SplitsLikeTheShell) {
    struct Case {
        const char* name;
        const char* line;
        Words words;
    };
    // In double quotes a backslash is dropped just before a quote, a backslash, a dollar or a
    // backtick, so \$ gives $ while \f keeps both characters. Outside quotes it is dropped before
    // whatever follows, and a backslash with a newline vanishes entirely.
    const Case cases[] = {
        {"one word", "wine", {"wine"}},
        {"blanks separate", "  lutris \t run\nwow  ", {"lutris", "run", "wow"}},
        {"nothing", "", {}},
        {"only blanks", " \t ", {}},
        {"single quotes keep all", "'a b' 'c\\d\"e'", {"a b", "c\\d\"e"}},
        {"double quotes keep blanks", "\"/opt/My Games/wine\" x", {"/opt/My Games/wine", "x"}},
        {"double quotes escape four", R"("a\"b\\c\$d\`e\f")", {"a\"b\\c$d`e\\f"}},
        {"backslash keeps next", R"(a\ b c\'d \\)", {"a b", "c'd", "\\"}},
        {"backslash newline joins", "ab\\\ncd", {"abcd"}},
        {"quoted parts join", "pre'mid'\"post\"", {"premidpost"}},
        {"empty quotes are a word", "'' \"\" x", {"", "", "x"}},
        {"no expansion", "$HOME ~ *", {"$HOME", "~", "*"}},
        {"launcher with arguments",
         "env WINEPREFIX=/games/wow wine64",
         {"env", "WINEPREFIX=/games/wow", "wine64"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto words = splitWords(c.line);
        // An assertion rather than an expectation, because dereferencing a result without a value
        // below would be undefined.
        ASSERT_TRUE(words.has_value()) << words.error().text();
        EXPECT_EQ(*words, c.words);
    }
}

TEST(WordList, RefusesAnUnfinishedLine) {
    struct Case {
        const char* line;
        const char* error;
    };
    // In the third row the backslash escapes the second quote, so the string is still open at the
    // end of the line.
    const Case cases[] = {
        {"wine 'abc", "unterminated single quote in: wine 'abc"},
        {"wine \"abc", "unterminated double quote in: wine \"abc"},
        {"wine \"a\\\"", "unterminated double quote in: wine \"a\\\""},
        {"wine \\", "trailing backslash in: wine \\"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const auto words = splitWords(c.line);
        ASSERT_FALSE(words.has_value());
        EXPECT_EQ(words.error().text(), c.error);
    }
}

}  // namespace
}  // namespace veltro
