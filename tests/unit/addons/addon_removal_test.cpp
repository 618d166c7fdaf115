/*
 * Builds small game folders in a temporary directory and checks which saved-settings files belong
 * to an add-on. The pattern tests lay out matching files beside near misses, expand the pattern
 * for a game folder and an add-on folder name, and compare the hits as relative paths. The bulk
 * deletion tests run the removal and then look at what is left on disk. Each test makes its own
 * directory, so no test depends on another's files.
 */
#include "addons/addon_removal.h"

#include <gtest/gtest.h>

#include "temp_dir.h"
#include "util/file_pattern.h"

namespace veltro {
namespace {

// Cuts the temporary directory and the slash after it off each path: with a directory of /tmp/x,
// "/tmp/x/game/a" becomes "game/a". The paths must lie below dir, since the prefix is cut by
// length and not compared. The vector is a copy, so the caller's stays whole.
std::vector<std::string> relative(const test::TempDir& dir, std::vector<std::string> paths) {
    for (auto& p : paths) p = p.substr(dir.path().string().size() + 1);
    return paths;
}

TEST(SettingsPattern, TakesOneAddonsFilesInEveryAccountAndNothingElse) {
    test::TempDir dir;
    const auto sv = [&](const char* account, const char* file) {
        test::writeFile(dir / "game/WTF/Account" / account / "SavedVariables" / file, "x");
    };
    sv("A", "Foo.lua");
    sv("A", "Foo.lua.bak");
    sv("A", "FooBar.lua");
    sv("B", "Foo.lua");
    // Differs from the wanted file only in case, so the match has to be case-sensitive.
    sv("B", "foo.lua");
    // Were the star not escaped, folder "*" would pick up the other .lua files as well.
    sv("A", "*.lua");
    // Unescaped brackets would be a character class that matches "Foo1.lua" and not this name.
    sv("A", "Foo[1].lua");
    // The file an unescaped "?" would find.
    sv("A", "F.lua");
    // One character's settings lie deeper than the account-wide ones, and the account-wide pattern
    // must not reach them.
    test::writeFile(dir / "game/WTF/Account/A/Realm/Char/SavedVariables/Foo.lua", "x");
    const std::string game = (dir / "game").string();

    struct Case {
        const char* name;
        const char* folder;
        std::vector<std::string> matched;
    };
    const Case cases[] = {
        {"plain name in two accounts",
         "Foo",
         {"game/WTF/Account/A/SavedVariables/Foo.lua",
          "game/WTF/Account/A/SavedVariables/Foo.lua.bak",
          "game/WTF/Account/B/SavedVariables/Foo.lua"}},
        {"a star matches only itself", "*", {"game/WTF/Account/A/SavedVariables/*.lua"}},
        {"brackets match only themselves",
         "Foo[1]",
         {"game/WTF/Account/A/SavedVariables/Foo[1].lua"}},
        {"a question mark matches only itself", "?", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto found = expandPattern(addonSettingsPattern(game, c.folder));
        ASSERT_TRUE(found.has_value());
        EXPECT_EQ(relative(dir, *found), c.matched);
    }
    auto all = expandPattern(allSettingsPattern(game));
    ASSERT_TRUE(all.has_value());
    // Nine files were written; the one below Realm/Char is not counted.
    EXPECT_EQ(all->size(), 8u);
}

// A new version may rewrite what it saved per character as well as account-wide.
TEST(SettingsPattern, AnUpdateTakesOneAddonsFilesOfEveryCharacterToo) {
    test::TempDir dir;
    // The last two files are near misses: one lies in a character's folder but outside
    // SavedVariables, the other in a SavedVariables folder at realm level.
    for (const char* file :
         {"A/SavedVariables/Foo.lua", "A/SavedVariables/Bar.lua",
          "A/Realm1/Alice/SavedVariables/Foo.lua", "A/Realm1/Alice/SavedVariables/Foo.lua.bak",
          "A/Realm1/Alice/SavedVariables/FooBar.lua", "B/Realm2/Bob/SavedVariables/Foo.lua",
          "B/Realm2/Bob/Foo.lua", "B/Realm2/SavedVariables/Foo.lua"})
        test::writeFile(dir / "game/WTF/Account" / file, "x");
    const std::string game = (dir / "game").string();
    struct Case {
        const char* name;
        const char* folder;
        std::vector<std::string> matched;
    };
    const Case cases[] = {
        {"account-wide and per character, in byte order",
         "Foo",
         {"game/WTF/Account/A/Realm1/Alice/SavedVariables/Foo.lua",
          "game/WTF/Account/A/Realm1/Alice/SavedVariables/Foo.lua.bak",
          "game/WTF/Account/A/SavedVariables/Foo.lua",
          "game/WTF/Account/B/Realm2/Bob/SavedVariables/Foo.lua"}},
        {"only account-wide", "Bar", {"game/WTF/Account/A/SavedVariables/Bar.lua"}},
        {"none", "Baz", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Whole vectors are compared, so the order counts too: "Realm1" comes before
        // "SavedVariables" because R sorts before S.
        EXPECT_EQ(relative(dir, addonUpdateSettingsPaths(game, c.folder)), c.matched);
    }
    // The deletion's pattern stays account-wide.
    EXPECT_EQ(addonSettingsPaths(game, "Foo").size(), 1u);
}

TEST(SettingsPattern, EscapesTheGameFolderToo) {
    test::TempDir dir;
    test::writeFile(dir / "g[1]/WTF/Account/A/SavedVariables/Foo.lua", "x");
    // The decoy: an unescaped "g[1]" would match the folder g1 instead of the real one.
    test::writeFile(dir / "g1/WTF/Account/A/SavedVariables/Foo.lua", "x");
    auto found = expandPattern(addonSettingsPattern((dir / "g[1]").string(), "Foo"));
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(relative(dir, *found),
              (std::vector<std::string>{"g[1]/WTF/Account/A/SavedVariables/Foo.lua"}));
}

TEST(BulkDeletion, RemovesEveryAccountsSettingsAndNothingElseBelowWTF) {
    test::TempDir dir;
    const auto game = dir / "game";
    test::writeFile(game / "WTF/Account/A/SavedVariables/Foo.lua", "x");
    // A plain star in a shell-style pattern skips names with a leading dot, so this file shows
    // that hidden ones go too.
    test::writeFile(game / "WTF/Account/B/SavedVariables/.hidden.lua", "x");
    // Sub is a folder with content, so it only goes if the removal is recursive.
    test::writeFile(game / "WTF/Account/B/SavedVariables/Sub/Bar.lua", "x");
    test::writeFile(game / "WTF/Account/A/Realm/Char/SavedVariables/Foo.lua", "x");
    test::writeFile(game / "WTF/Config.wtf", "x");
    removeSettings(allSettingsPaths(game.string()));
    // is_empty throws for a missing path, so this also requires that the SavedVariables folder
    // itself is kept.
    EXPECT_TRUE(std::filesystem::is_empty(game / "WTF/Account/A/SavedVariables"));
    EXPECT_TRUE(std::filesystem::is_empty(game / "WTF/Account/B/SavedVariables"));
    EXPECT_TRUE(std::filesystem::exists(game / "WTF/Account/A/Realm/Char/SavedVariables/Foo.lua"));
    EXPECT_TRUE(std::filesystem::exists(game / "WTF/Config.wtf"));
}

TEST(BulkDeletion, AMissingAddonsFolderIsNoFailure) {
    test::TempDir dir;
    test::writeFile(dir / "AddOns/Foo/Foo.toc", "x");
    EXPECT_TRUE(removeAddonsFolder((dir / "AddOns").string()).has_value());
    EXPECT_FALSE(std::filesystem::exists(dir / "AddOns"));
    // The folder is already gone here, and a second removal still has to answer success.
    EXPECT_TRUE(removeAddonsFolder((dir / "AddOns").string()).has_value());
}

}  // namespace
}  // namespace veltro
