/*
 * Checks the parser of the source list, a text with one KIND ID [CATEGORY] per line, together with
 * the starting list compiled into the program. Good texts are compared as whole parsed lists, bad
 * ones by their exact error message. The starting list goes through the same parser, so a mistake
 * in it fails here. The names of the kinds are checked to convert both ways.
 */
#include "catalogue/sources/source_list.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "catalogue/sources/starting_list.h"

namespace veltro::catalogue::sources {
namespace {

TEST(SourceList, ReadsWellFormedLines) {
    struct Case {
        const char* name;
        const char* text;
        std::vector<SourceLine> sources;
    };
    const Case cases[] = {
        {"empty", "", {}},
        {"comments and blank lines only", "# a list\n\n   \t\n# end\n", {}},
        {"github with category",
         "github Questie/Questie 21\n",
         {{SourceKind::GitHub, "Questie/Questie", 21, 1}}},
        {"no category", "tukui elvui", {{SourceKind::Tukui, "elvui", std::nullopt, 1}}},
        {"wowinterface number", "wowinterface 5108 5", {{SourceKind::WowInterface, "5108", 5, 1}}},
        {"comment after the words", "github a/b 11 # bars", {{SourceKind::GitHub, "a/b", 11, 1}}},
        {"tabs, blanks and CRLF",
         "\tgithub   a.b/c_d-e\t13\r\n",
         {{SourceKind::GitHub, "a.b/c_d-e", 13, 1}}},
        {"line numbers count comments",
         "# head\n\ngithub a/b\ntukui c 2\n",
         {{SourceKind::GitHub, "a/b", std::nullopt, 3}, {SourceKind::Tukui, "c", 2, 4}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto parsed = parseSourceList(c.text);
        ASSERT_TRUE(parsed) << parsed.error().text();
        EXPECT_EQ(*parsed, c.sources);
    }
}

// One bad line yields an error instead of a list, so good lines before it are not returned either.
// The message carries the line number, counted as in the test above.
TEST(SourceList, RefusesTheWholeListAtTheFirstBadLine) {
    struct Case {
        const char* name;
        const char* text;
        const char* error;
    };
    const Case cases[] = {
        {"kind alone", "github\n", "line 1: a source needs a kind and an id: KIND ID [CATEGORY]"},
        {"unknown kind", "# x\ncurseforge 123\n",
         "line 2: unknown kind \"curseforge\" (github, wowinterface, tukui)"},
        {"kind is case-sensitive", "GitHub a/b",
         "line 1: unknown kind \"GitHub\" (github, wowinterface, tukui)"},
        {"repository without owner", "github Questie",
         "line 1: \"Questie\" is not a GitHub repository (OWNER/REPO)"},
        {"repository with a third part", "github a/b/c",
         "line 1: \"a/b/c\" is not a GitHub repository (OWNER/REPO)"},
        {"repository part ..", "github ../b",
         "line 1: \"../b\" is not a GitHub repository (OWNER/REPO)"},
        {"wowinterface not a number", "wowinterface abc",
         "line 1: \"abc\" is not a WoWInterface file number"},
        {"wowinterface zero", "wowinterface 0", "line 1: \"0\" is not a WoWInterface file number"},
        {"tukui slug with a slash", "tukui a/b", "line 1: \"a/b\" is not a Tukui add-on slug"},
        {"category not a number", "github a/b bags", "line 1: \"bags\" is not a category number"},
        {"category negative", "github a/b -3", "line 1: \"-3\" is not a category number"},
        {"four words", "github a/b 1 2", "line 1: more than KIND ID [CATEGORY]"},
        {"listed twice, other letter case", "github a/b\ngithub A/B 3\n",
         "line 2: github A/B is listed twice (first on line 1)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto parsed = parseSourceList(c.text);
        ASSERT_FALSE(parsed);
        EXPECT_EQ(parsed.error().text(), c.error);
    }
}

// Duplicates are judged by kind and id together: 12 stands here once as a file number and once as
// a slug, and both are kept.
TEST(SourceList, SameIdOfAnotherKindIsAnotherSource) {
    const auto parsed = parseSourceList("tukui abc\ngithub abc/abc\nwowinterface 12\ntukui 12\n");
    ASSERT_TRUE(parsed) << parsed.error().text();
    EXPECT_EQ(parsed->size(), 4u);
}

TEST(StartingList, IsCompiledInAndReadsAsThirtyOrMoreGitHubSourcesWithCategories) {
    const auto parsed = parseSourceList(startingSourceList());
    ASSERT_TRUE(parsed) << parsed.error().text();
    // A lower bound, so sources can be added to the list without touching this test.
    EXPECT_GE(parsed->size(), 30u);
    for (const SourceLine& source : *parsed) {
        SCOPED_TRACE(source.id);
        EXPECT_EQ(source.kind, SourceKind::GitHub);
        // The category is optional in the format, but the starting list has to give one for every
        // source.
        EXPECT_TRUE(source.category.has_value());
    }
    // Compares ids exactly, letter case included, so the list must keep the spelling used below.
    const auto has = [&](std::string_view id) {
        return std::ranges::any_of(*parsed, [&](const SourceLine& s) { return s.id == id; });
    };
    EXPECT_TRUE(has("Questie/Questie"));
    EXPECT_TRUE(has("BigWigsMods/BigWigs"));
}

// The kinds are listed by hand, so a new one has to be added here to be covered. An unknown name
// gives nullopt rather than a default kind.
TEST(SourceKindName, RoundTrips) {
    for (const SourceKind kind :
         {SourceKind::GitHub, SourceKind::WowInterface, SourceKind::Tukui}) {
        EXPECT_EQ(sourceKindFromName(sourceKindName(kind)), kind);
    }
    EXPECT_EQ(sourceKindFromName("curseforge"), std::nullopt);
}

}  // namespace
}  // namespace veltro::catalogue::sources
