/*
 * Checks which addon names and settings files a snapshot request lists before an update, using a
 * game folder laid out in a temporary directory.
 */
#include "main/settings_snapshot.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "temp_dir.h"

namespace veltro {
namespace {

// The account may itself be a path: A/Realm/Alice puts SavedVariables below a character's folder
// instead of the account's. Returns the written file's path for comparison with the request.
std::string settingsFile(const test::TempDir& game, const std::string& account,
                         const std::string& file) {
    const auto path = game / "WTF" / "Account" / account / "SavedVariables" / file;
    test::writeFile(path, "x = 1\n");
    return path.string();
}

TEST(UpdateSnapshotRequest, NamesTheFoldersAndTakesEachSettingsFileOnce) {
    const test::TempDir game;
    const std::string foo = settingsFile(game, "A", "Foo.lua");
    // "Foo.*" and "Foo.lua.*" both match this one.
    const std::string fooLuaBak = settingsFile(game, "A", "Foo.lua.bak");
    const std::string bar = settingsFile(game, "B", "Bar.lua");
    (void)settingsFile(game, "B", "Other.lua");
    // Per character: a new version may rewrite these as well.
    const std::string fooAlice = settingsFile(game, "A/Realm/Alice", "Foo.lua");
    const std::string fooAliceBak = settingsFile(game, "A/Realm/Alice", "Foo.lua.bak");
    const std::string addons = (game / "Interface" / "AddOns").string();

    // Foo and Foo.lua are passed together so that their patterns overlap. Other.lua belongs to
    // none of the three addons and must stay out.
    const SnapshotRequest request = updateSnapshotRequest(
        game.path().string(), {addons + "/Foo", addons + "/Foo.lua", addons + "/Bar"});
    EXPECT_EQ(request.gameFolder, game.path().string());
    EXPECT_EQ(request.operation, SnapshotOperation::Update);
    EXPECT_EQ(request.addons, (std::vector<std::string>{"Foo", "Foo.lua", "Bar"}));
    EXPECT_EQ(request.paths,
              (std::vector<std::string>{fooAlice, fooAliceBak, foo, fooLuaBak, bar}));
}

TEST(UpdateSnapshotRequest, AnAddonWithoutSettingsAddsOnlyItsName) {
    const test::TempDir game;
    const SnapshotRequest request =
        updateSnapshotRequest(game.path().string(), {(game / "Interface/AddOns/Plain").string()});
    EXPECT_EQ(request.addons, (std::vector<std::string>{"Plain"}));
    EXPECT_EQ(request.paths, (std::vector<std::string>{}));
}

}  // namespace
}  // namespace veltro
