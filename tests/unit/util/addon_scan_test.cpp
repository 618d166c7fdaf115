#include "util/addon_scan.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <utility>

#include "temp_dir.h"
#include "util/logger.h"

namespace veltro {
namespace {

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
    test::writeFile(addons / ".hidden/.hidden.toc", "## Title: Hidden\n");
    test::writeFile(addons / "two/a.toc", "## Title: Same\n");
    test::writeFile(addons / "two/b.toc", "## Title: Same\n## Version: b\n");
    test::writeFile(addons / "upper/upper.TOC", "## Title: Upper\n");
    test::writeFile(addons / "deps/deps.toc", "## Title: Deps\n## Dependencies: Ace3\n");
    test::writeFile(addons / "top.toc", "## Title: Top\n");

    const auto list = ListAddons(addonsPattern(addons.path().string()));
    ASSERT_TRUE(list.has_value());
    const std::vector<std::string> expected = {
        "notitle|",    "digit|9 lives",  "colour|<span style=\"color:#00ff00;\">green</span>",
        "latin|alpha", ".hidden|hidden", "two|same",
        "two|same",    "zh|中文",
    };
    EXPECT_EQ(namesAndTitles(*list), expected);
    EXPECT_EQ((*list)[5].Version, "");  // equal keys keep the scan order: a.toc, then b.toc
    EXPECT_EQ((*list)[6].Version, "b");
}

TEST(AddonScan, EmptyMissingAndOddFolders) {
    test::TempDir root;
    std::filesystem::create_directories(root / "AddOns");
    EXPECT_EQ(ListAddons(addonsPattern((root / "AddOns").string()))->size(), 0u);
    EXPECT_EQ(ListAddons(addonsPattern((root / "Missing").string()))->size(), 0u);

    // A game folder whose own name holds pattern characters is still scanned.
    test::writeFile(root / "WoW [Classic]/AddOns/Foo/Foo.toc", "## Title: Foo\n");
    const auto list = ListAddons(addonsPattern((root / "WoW [Classic]/AddOns").string()));
    ASSERT_TRUE(list.has_value());
    EXPECT_EQ(list->size(), 1u);

    EXPECT_FALSE(ListAddons((root / "[/*.toc").string()).has_value());
}

// A FIFO or a device among the .toc files must not hold up the scan: it is left out, and
// the log says why.
TEST(AddonScan, LeavesOutFilesThatAreNotRegular) {
    test::TempDir addons;
    test::writeFile(addons / "Real/Real.toc", "## Title: Real\n");
    std::filesystem::create_directories(addons / "Fifo");
    const std::string fifo = (addons / "Fifo/Fifo.toc").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    std::filesystem::create_directories(addons / "Zero");
    const std::string zero = (addons / "Zero/Zero.toc").string();
    std::filesystem::create_symlink("/dev/zero", zero);

    std::vector<std::pair<log::Level, std::string>> seen;
    log::setSink([&](log::Level level, std::string_view m) { seen.emplace_back(level, m); });
    const auto list = ListAddons(addonsPattern(addons.path().string()));
    log::setSink({});

    ASSERT_TRUE(list.has_value());
    EXPECT_EQ(namesAndTitles(*list), std::vector<std::string>{"Real|real"});
    const std::vector<std::pair<log::Level, std::string>> expected = {
        {log::Level::Info, "open " + fifo + ": not a regular file; the add-on is not listed"},
        {log::Level::Info, "open " + zero + ": not a regular file; the add-on is not listed"},
    };
    EXPECT_EQ(seen, expected);
}

}  // namespace
}  // namespace veltro
