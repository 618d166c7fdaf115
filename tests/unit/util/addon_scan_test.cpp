/*
 * Builds temporary add-on folders on disk and runs the real scan over them, comparing which .toc
 * files are listed, in what order and with what fields. A folder path goes through addonsPattern
 * to become a glob pattern, ListAddons expands it and reads the files, and titleKey gives the
 * converted title by which the list is ordered. Where several files compete, the fixtures give
 * them different titles or fields, so the result tells which one was read.
 */
#include "util/addon_scan.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "temp_dir.h"
#include "util/logger.h"

namespace veltro {
namespace {

// Joins each item's name and title key, as in "latin|alpha", so that one comparison checks order
// and conversion together. An item without a title leaves the right side empty: "notitle|".
std::vector<std::string> namesAndTitles(const std::vector<TocInfo>& list) {
    std::vector<std::string> out;
    for (const TocInfo& info : list) out.push_back(info.Name + "|" + titleKey(info));
    return out;
}

TEST(AddonScan, OrderAndFilterRules) {
    test::TempDir addons;
    test::writeFile(addons / "zh/zh.toc", "## Title-zhCN: 中文\n");
    test::writeFile(addons / "latin/latin.toc", "## Title: Alpha\n");
    test::writeFile(addons / "colour/colour.toc", "## Title: |cff00ff00Green|r\n");
    test::writeFile(addons / "digit/digit.toc", "## Title: 9 Lives\n");
    test::writeFile(addons / "notitle/notitle.toc", "## Author: x\n");
    // The pattern matches folders with a leading dot too, unlike a shell's default "*", so this
    // one is expected in the list.
    test::writeFile(addons / ".hidden/.hidden.toc", "## Title: Hidden\n");
    test::writeFile(addons / "two/a.toc", "## Title: Same\n");
    test::writeFile(addons / "two/b.toc", "## Title: Same\n## Version: b\n");
    test::writeFile(addons / "upper/upper.TOC", "## Title: Upper\n");
    test::writeFile(addons / "deps/deps.toc", "## Title: Deps\n## Dependencies: Ace3\n");
    test::writeFile(addons / "top.toc", "## Title: Top\n");

    const auto list = ListAddons(addonsPattern(addons.path().string()));
    ASSERT_TRUE(list.has_value());
    // The keys sort by their bytes: the empty one first, then "9" (0x39), the "<" (0x3C) of the
    // colour span, the letters, and Chinese text (0xE4) last. Three files are absent: upper.TOC
    // has its extension in capitals, deps.toc names a dependency but has no stamp, and top.toc
    // lies directly in the root instead of in a folder.
    const std::vector<std::string> expected = {
        "notitle|",    "digit|9 lives",  "colour|<span style=\"color:#00ff00;\">green</span>",
        "latin|alpha", ".hidden|hidden", "two|same",
        "two|same",    "zh|中文",
    };
    EXPECT_EQ(namesAndTitles(*list), expected);
    EXPECT_EQ((*list)[5].Version, "");  // equal keys keep the scan order: a.toc, then b.toc
    EXPECT_EQ((*list)[6].Version, "b");
}

// Folders shaped as today's releases install them: one .toc file per game flavour.
TEST(AddonScan, ListsTheFileTheClassicEraClientLoads) {
    using Files = std::vector<std::pair<std::string, std::string>>;  // path, content
    using Titles = std::vector<std::string>;
    // Each file's title is its own name, so the list tells which file gave each item.
    const auto titled = [](std::initializer_list<const char*> paths) {
        Files files;
        for (const char* path : paths) {
            // The path "Questie/Questie_Vanilla.toc" gets the title "Questie_Vanilla.toc", which
            // the scan lower-cases to the expected "questie_vanilla.toc".
            const std::string name = std::filesystem::path(path).filename().string();
            files.emplace_back(path, "## Interface: 11507\n## Title: " + name + "\n");
        }
        return files;
    };
    // A file that names dependencies is listed only with a non-zero Ferrule-Version: Dep with 3
    // stays, Plain without one and Zero with 0 go. The flavour is chosen before this filter.
    // Main_Vanilla.toc wins over Main.toc and has dependencies but no stamp, so the folder gives
    // nothing, although the passed-over Main.toc carries a 4.
    struct Case {
        const char* name;
        Files files;
        Titles titles;  // as converted: lower case
    };
    // Files named after their folder plus a flavour suffix compete for one item. The suffix
    // follows "-" or "_" in any letter case. Vanilla wins over Classic and the plain file, Classic
    // is taken when neither of those exists, and the plain file when the rest are other flavours;
    // a folder with other flavours alone gives nothing. A name that does not fit this scheme, such
    // as TwinExtra.toc or Other_Mainline.toc in Pack, is listed as an item of its own.
    const Case cases[] = {
        {"six flavours with a plain file",
         titled({"Questie/Questie.toc", "Questie/Questie-BCC.toc", "Questie/Questie-Classic.toc",
                 "Questie/Questie-Mainline.toc", "Questie/Questie-WOTLKC.toc",
                 "Questie/Questie_Vanilla.toc"}),
         {"questie_vanilla.toc"}},
        {"flavours without a plain file",
         titled({"WeakAuras/WeakAuras_Cata.toc", "WeakAuras/WeakAuras_Classic.toc",
                 "WeakAuras/WeakAuras_Mainline.toc", "WeakAuras/WeakAuras_Wrath.toc"}),
         {"weakauras_classic.toc"}},
        {"legacy suffixes in lower case beside a plain file",
         titled(
             {"DBM-Core/DBM-Core-tbc.toc", "DBM-Core/DBM-Core-wotlk.toc", "DBM-Core/DBM-Core.toc"}),
         {"dbm-core.toc"}},
        {"legacy suffixes in mixed case",
         titled(
             {"Bagnon/Bagnon-BCC.toc", "Bagnon/Bagnon-classic.toc", "Bagnon/Bagnon-Mainline.toc"}),
         {"bagnon-classic.toc"}},
        {"retail only", titled({"Plumber/Plumber_Mainline.toc"}), {}},
        {"later flavours only",
         titled({"Wrathful/Wrathful_Wrath.toc", "Wrathful/Wrathful-Cata.toc"}),
         {}},
        {"two unrelated files",
         titled({"Twin/Twin.toc", "Twin/TwinExtra.toc"}),
         {"twin.toc", "twinextra.toc"}},
        {"an unrelated file beside retail files",
         titled({"Twin/Twin_Mainline.toc", "Twin/TwinExtra.toc", "Twin/Twin_Unknown.toc"}),
         {"twin_unknown.toc", "twinextra.toc"}},
        {"another folder's flavour file is unrelated",
         titled({"Pack/Other_Mainline.toc", "Pack/Pack_Vanilla.toc"}),
         {"other_mainline.toc", "pack_vanilla.toc"}},
        {"each folder judged alone",
         titled({"A/A_Mainline.toc", "A_Vanilla/A_Vanilla.toc", "B/B.toc", "B/B_Vanilla.toc"}),
         {"a_vanilla.toc", "b_vanilla.toc"}},
        {"stamped dependent stays",
         {{"Dep/Dep.toc", "## Title: Dep\n## Dependencies: Lib\n\n## Ferrule-Version: 3\n"},
          {"Plain/Plain.toc", "## Title: Plain\n## Dependencies: Lib\n"},
          {"Zero/Zero.toc", "## Title: Zero\n## Dependencies: Lib\n## Ferrule-Version: 0\n"}},
         {"dep"}},
        {"only the chosen file's stamp and dependencies count",
         {{"Main/Main.toc", "## Title: Main\n## Dependencies: Core\n## Ferrule-Version: 4\n"},
          {"Main/Main_Vanilla.toc", "## Title: Main vanilla\n## Dependencies: Core\n"}},
         {}},
        {"byte order mark and a title with a colon",
         {{"Details_TinyThreat/Details_TinyThreat_Vanilla.toc",
           "\xEF\xBB\xBF## Title: Details!: Tiny Threat\n## URL: https://example.test/tt\n"},
          {"Details_TinyThreat/Details_TinyThreat_Mainline.toc",
           "\xEF\xBB\xBF## Title: Details!: Tiny Threat (Retail)\n"}},
         {"details!: tiny threat"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs a fresh folder, or files from earlier cases would be listed as well.
        test::TempDir addons;
        for (const auto& [path, content] : c.files) test::writeFile(addons / path, content);
        const auto list = ListAddons(addonsPattern(addons.path().string()));
        ASSERT_TRUE(list.has_value());
        Titles titles;
        for (const TocInfo& info : *list) titles.push_back(titleKey(info));
        // Order counts here too: "twin_unknown.toc" precedes "twinextra.toc" because "_" (0x5F)
        // sorts below "e" (0x65).
        EXPECT_EQ(titles, c.titles);
    }
}

// The item of a folder describes the folder, whichever file gave it.
TEST(AddonScan, FlavourItemNamesItsFolder) {
    test::TempDir addons;
    test::writeFile(
        addons / "WeakAuras/WeakAuras_Classic.toc",
        "## Title: WeakAuras\n## URL: https://example.test/wa\n## Ferrule-Version: 25\n");
    // This file has no URL and no stamp, so choosing it by mistake would show in the field checks
    // below.
    test::writeFile(addons / "WeakAuras/WeakAuras_Mainline.toc", "## Title: WeakAuras\n");
    const auto list = ListAddons(addonsPattern(addons.path().string()));
    ASSERT_TRUE(list.has_value());
    ASSERT_EQ(list->size(), 1u);
    // The name is the folder's, without the "_Classic" of the file that supplied the other fields.
    EXPECT_EQ((*list)[0].Name, "WeakAuras");
    EXPECT_EQ((*list)[0].Dir, (addons / "WeakAuras").string());
    EXPECT_EQ((*list)[0].URL, "https://example.test/wa");
    EXPECT_EQ((*list)[0].Ferrule_Version, 25);
}

TEST(AddonScan, EmptyMissingAndOddFolders) {
    test::TempDir root;
    std::filesystem::create_directories(root / "AddOns");
    // An empty folder and a missing one both give an empty list, not an error. The arrow reads the
    // value without a check, so it depends on that.
    EXPECT_EQ(ListAddons(addonsPattern((root / "AddOns").string()))->size(), 0u);
    EXPECT_EQ(ListAddons(addonsPattern((root / "Missing").string()))->size(), 0u);

    // A game folder whose own name holds pattern characters is still scanned.
    test::writeFile(root / "WoW [Classic]/AddOns/Foo/Foo.toc", "## Title: Foo\n");
    // addonsPattern has to escape the brackets: unescaped, "[Classic]" would match a single
    // character out of that set and the folder would not be found.
    const auto list = ListAddons(addonsPattern((root / "WoW [Classic]/AddOns").string()));
    ASSERT_TRUE(list.has_value());
    EXPECT_EQ(list->size(), 1u);

    // This pattern is passed directly, without addonsPattern. Its "[" is never closed, and a
    // malformed pattern is an error, unlike one that matches nothing.
    EXPECT_FALSE(ListAddons((root / "[/*.toc").string()).has_value());
}

// A FIFO or a device among the .toc files must not hold up the scan: it is left out, and
// the log says why.
TEST(AddonScan, LeavesOutFilesThatAreNotRegular) {
    test::TempDir addons;
    test::writeFile(addons / "Real/Real.toc", "## Title: Real\n");
    std::filesystem::create_directories(addons / "Fifo");
    const std::string fifo = (addons / "Fifo/Fifo.toc").string();
    // Opening a FIFO for reading normally blocks until a writer opens it, and here none does, so a
    // scan that simply opened the file would hang the test.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    std::filesystem::create_directories(addons / "Zero");
    const std::string zero = (addons / "Zero/Zero.toc").string();
    // Reading /dev/zero never reaches an end, so a scan that followed the link and read to the end
    // would not return.
    std::filesystem::create_symlink("/dev/zero", zero);

    std::vector<std::pair<log::Level, std::string>> seen;
    log::setSink([&](log::Level level, std::string_view m) { seen.emplace_back(level, m); });
    const auto list = ListAddons(addonsPattern(addons.path().string()));
    // The sink refers to the local vector, so it is replaced before the assertions, the first of
    // which can leave the test early.
    log::setSink({});

    ASSERT_TRUE(list.has_value());
    EXPECT_EQ(namesAndTitles(*list), std::vector<std::string>{"Real|real"});
    // Each file left out gives one line, in scan order, and Real.toc gives none.
    const std::vector<std::pair<log::Level, std::string>> expected = {
        {log::Level::Info, "open " + fifo + ": not a regular file; the add-on is not listed"},
        {log::Level::Info, "open " + zero + ": not a regular file; the add-on is not listed"},
    };
    EXPECT_EQ(seen, expected);
}

}  // namespace
}  // namespace veltro
