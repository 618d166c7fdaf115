#include "util/addon_scan.h"

#include <gtest/gtest.h>

#include "temp_dir.h"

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

}  // namespace
}  // namespace veltro
