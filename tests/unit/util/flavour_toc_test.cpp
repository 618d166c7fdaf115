/*
 * Checks two steps of choosing an add-on's .toc file: whether a file name belongs to the folder it
 * lies in, and which of several such files is chosen. Both take plain strings, so the tests need
 * no files on disk. The tables are the specification of the accepted words, separators and
 * precedence.
 */
#include "util/flavour_toc.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace veltro {
namespace {

TEST(FlavourToc, TellsOwnFilesFromOthers) {
    struct Case {
        const char* name;
        const char* folder;
        const char* file;
        bool own;
    };
    // An own file is the folder name, then nothing or one separator with a known word, then
    // ".toc". The word may be in any of the cases listed, but folder name and extension must match
    // exactly: "Twin_Extra.toc" fails on the word, "Twin__Classic.toc" on the second separator.
    const Case cases[] = {
        {"plain", "Questie", "Questie.toc", true},
        {"underscore flavour", "Questie", "Questie_Vanilla.toc", true},
        {"hyphen flavour", "Questie", "Questie-Classic.toc", true},
        {"retail", "WeakAuras", "WeakAuras_Mainline.toc", true},
        {"legacy lower case", "DBM-Core", "DBM-Core-tbc.toc", true},
        {"legacy wotlk", "DBM-Core", "DBM-Core-wotlk.toc", true},
        {"upper case word", "Bagnon", "Bagnon_WOTLKC.toc", true},
        {"every word: BCC", "A", "A_BCC.toc", true},
        {"every word: Wrath", "A", "A_Wrath.toc", true},
        {"every word: Cata", "A", "A-Cata.toc", true},
        {"every word: Mists", "A", "A_Mists.toc", true},
        {"every word: TBC", "A", "A_TBC.toc", true},
        {"folder with underscore", "Details_TinyThreat", "Details_TinyThreat_Vanilla.toc", true},
        {"another add-on in the folder", "Twin", "TwinExtra.toc", false},
        {"unknown word", "Twin", "Twin_Extra.toc", false},
        {"two separators", "Twin", "Twin__Classic.toc", false},
        {"no separator", "Twin", "TwinClassic.toc", false},
        {"separator without word", "Twin", "Twin_.toc", false},
        {"folder name in other case", "Twin", "twin.toc", false},
        {"extension in upper case", "Twin", "Twin.TOC", false},
        {"another folder's file", "Twin", "Other_Classic.toc", false},
        {"empty folder name", "", ".toc", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The arguments are both strings, folder first, so swapping them would still compile.
        EXPECT_EQ(isOwnToc(c.folder, c.file), c.own);
    }
}

TEST(FlavourToc, PicksTheFileTheClassicEraClientLoads) {
    using Names = std::vector<std::string>;
    struct Case {
        const char* name;
        const char* folder;
        Names files;
        // Empty when no file suits, which covers an empty list as well as a folder holding only
        // files for other flavours.
        std::optional<std::string> chosen;
    };
    // Vanilla comes before Classic, and Classic before the plain file. The word weighs more than
    // the separator: "A-Vanilla.toc" beats "A_Classic.toc", and the underscore decides only
    // between files with the same word. Files for other flavours are never a fallback, so
    // "Plumber_Mainline.toc" alone gives no choice.
    const Case cases[] = {
        {"only a plain file", "Foo", {"Foo.toc"}, "Foo.toc"},
        {"vanilla before plain",
         "Questie",
         {"Questie-BCC.toc", "Questie-Classic.toc", "Questie-Mainline.toc", "Questie-WOTLKC.toc",
          "Questie.toc", "Questie_Vanilla.toc"},
         "Questie_Vanilla.toc"},
        {"underscore vanilla before hyphen vanilla",
         "A",
         {"A-Vanilla.toc", "A_Vanilla.toc"},
         "A_Vanilla.toc"},
        {"hyphen vanilla before underscore classic",
         "A",
         {"A-Vanilla.toc", "A_Classic.toc"},
         "A-Vanilla.toc"},
        {"classic without a plain file",
         "WeakAuras",
         {"WeakAuras_Cata.toc", "WeakAuras_Classic.toc", "WeakAuras_Mainline.toc",
          "WeakAuras_Wrath.toc"},
         "WeakAuras_Classic.toc"},
        {"hyphen classic before plain", "A", {"A-Classic.toc", "A.toc"}, "A-Classic.toc"},
        {"legacy lower case classic",
         "DBM-Core",
         {"DBM-Core-classic.toc", "DBM-Core-tbc.toc"},
         "DBM-Core-classic.toc"},
        {"plain besides other flavours", "A", {"A.toc", "A_Mainline.toc", "A_TBC.toc"}, "A.toc"},
        {"retail only", "Plumber", {"Plumber_Mainline.toc"}, std::nullopt},
        {"later flavours only", "A", {"A_Cata.toc", "A-wotlk.toc"}, std::nullopt},
        {"no own file", "Twin", {"TwinExtra.toc", "Other.toc"}, std::nullopt},
        {"nothing", "Twin", {}, std::nullopt},
        {"other names passed over", "A", {"A.lua", "A.TOC", "A_Classic.xml", "A.toc"}, "A.toc"},
        {"same word in two cases", "A", {"A_VANILLA.toc", "A_Vanilla.toc"}, "A_VANILLA.toc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The result is the name as it was spelled in the list, so "DBM-Core-classic.toc" comes
        // back in lower case.
        EXPECT_EQ(classicEraToc(c.folder, c.files), c.chosen);
    }
}

}  // namespace
}  // namespace veltro
