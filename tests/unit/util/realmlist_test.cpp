/*
 * Runs WriteRealMList against a temporary game folder and reads back the two files it writes. The
 * path of the app only locates the folder: the realmlist.wtf beside it is replaced, and
 * WTF/Config.wtf gets the line appended.
 */
#include "util/realmlist.h"

#include <gtest/gtest.h>

#include "temp_dir.h"

namespace veltro {
namespace {

// The line break comes first, so the setting starts on its own line even when the config file does
// not end with one.
constexpr std::string_view kLine = "\r\nSET realmlist logon.example.org";

TEST(RealmList, ReplacesRealmListAndAppendsToConfig) {
    test::TempDir game;
    test::writeFile(game / "WTF/Config.wtf", "SET locale \"zhCN\"");
    test::writeFile(game / "realmlist.wtf", "SET realmlist old\r\nmore");
    const std::string app = (game / "wow.app").string();

    ASSERT_TRUE(WriteRealMList(app, "logon.example.org").has_value());
    // The second call shows the difference: one line in realmlist.wtf, two in the config.
    ASSERT_TRUE(WriteRealMList(app, "logon.example.org").has_value());

    EXPECT_EQ(test::readFile(game / "realmlist.wtf"), kLine);
    EXPECT_EQ(test::readFile(game / "WTF/Config.wtf"),
              "SET locale \"zhCN\"" + std::string(kLine) + std::string(kLine));
}

TEST(RealmList, MissingWtfFolderFailsAfterWritingRealmList) {
    test::TempDir game;
    const auto result = WriteRealMList((game / "wow.app").string(), "logon.example.org");
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().text(),
              "open " + (game / "WTF/Config.wtf").string() + ": No such file or directory");
    EXPECT_EQ(test::readFile(game / "realmlist.wtf"), kLine);
    // No bit beyond the nine permission bits may be set on the new file.
    EXPECT_EQ(test::modeOf(game / "realmlist.wtf") & ~0777u, 0u);
}

TEST(RealmList, RefusesAddressesWithControlCharacters) {
    test::TempDir game;
    // The config file exists here, so a refusal cannot come from a missing folder.
    test::writeFile(game / "WTF/Config.wtf", "");
    for (const char* address : {"a\r\nSET accountName x", "a\nb", "a\tb", "a\x7f"}) {
        SCOPED_TRACE(address);
        EXPECT_FALSE(WriteRealMList((game / "wow.app").string(), address).has_value());
    }
    EXPECT_FALSE(std::filesystem::exists(game / "realmlist.wtf"));
    EXPECT_EQ(test::readFile(game / "WTF/Config.wtf"), "");
}

}  // namespace
}  // namespace veltro
