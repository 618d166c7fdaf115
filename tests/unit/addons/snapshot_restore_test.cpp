#include "addons/snapshot_restore.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "addons/file_digest.h"
#include "temp_dir.h"

namespace veltro {
namespace {

namespace fs = std::filesystem;
using test::readFile;
using test::writeFile;

// A snapshot of Foo's settings in two accounts, taken from a game folder.
class Restore : public ::testing::Test {
  protected:
    void SetUp() override {
        writeFile(settingsA, "Foo = 1\n");
        writeFile(settingsB, "Foo = 2\n");
        const auto taken = store.take({game.string(),
                                       SnapshotOperation::DeleteAddon,
                                       {"Foo"},
                                       {settingsA.string(), settingsB.string()}});
        ASSERT_TRUE(taken.has_value() && taken->has_value());
        id = (*taken)->id;
    }
    fs::path stored(const fs::path& original) const {
        return dir / "snapshots" / id / "files" / fs::relative(original, game);
    }
    void rewriteManifest(const std::function<void(std::string&)>& change) {
        const fs::path manifest = dir / "snapshots" / id / "snapshot.json";
        std::string text = readFile(manifest);
        change(text);
        writeFile(manifest, text);
    }

    test::TempDir dir;
    fs::path game = dir / "game";
    fs::path settingsA = game / "WTF/Account/A/SavedVariables/Foo.lua";
    fs::path settingsB = game / "WTF/Account/B/SavedVariables/Foo.lua";
    SnapshotStore store{(dir / "snapshots").string()};
    std::string id;
};

TEST_F(Restore, BringsDeletedFilesBackByteForByte) {
    fs::remove_all(game / "WTF");
    const auto plan = planRestore(store, id, game.string());
    ASSERT_TRUE(plan.has_value()) << plan.error().text();
    EXPECT_EQ(plan->count(RestoreState::Missing), 2u);
    const auto result = applyRestore(store, *plan, false);
    ASSERT_TRUE(result.has_value()) << result.error().text();
    EXPECT_EQ(result->restored, 2u);
    EXPECT_EQ(readFile(settingsA), "Foo = 1\n");
    EXPECT_EQ(readFile(settingsB), "Foo = 2\n");
    // No temporary is left beside them.
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(settingsA.parent_path()))
        names.push_back(e.path().filename());
    EXPECT_EQ(names, std::vector<std::string>{"Foo.lua"});
}

TEST_F(Restore, ReplacesDifferingFilesOnlyWhenAskedAndKeepsWhatItReplaced) {
    writeFile(settingsB, "Foo = changed\n");
    fs::remove(settingsA);
    const auto plan = planRestore(store, id, game.string());
    ASSERT_TRUE(plan.has_value());
    EXPECT_EQ(plan->count(RestoreState::Missing), 1u);
    EXPECT_EQ(plan->count(RestoreState::Differs), 1u);

    const auto kept = applyRestore(store, *plan, false);
    ASSERT_TRUE(kept.has_value());
    EXPECT_EQ(kept->restored, 1u);
    EXPECT_EQ(kept->kept, 1u);
    EXPECT_EQ(readFile(settingsB), "Foo = changed\n");

    const auto again = planRestore(store, id, game.string());
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(again->count(RestoreState::Same), 1u);
    const auto replaced = applyRestore(store, *again, true);
    ASSERT_TRUE(replaced.has_value()) << replaced.error().text();
    EXPECT_EQ(replaced->restored, 1u);
    EXPECT_EQ(replaced->same, 1u);
    EXPECT_EQ(readFile(settingsB), "Foo = 2\n");

    // The replaced bytes went into a snapshot of their own first.
    const auto listed = store.list();
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0].manifest.operation, SnapshotOperation::Restore);
    ASSERT_EQ(listed[0].manifest.files.size(), 1u);
    EXPECT_EQ(
        readFile(dir / "snapshots" / listed[0].id / "files" / listed[0].manifest.files[0].path),
        "Foo = changed\n");
}

TEST_F(Restore, RefusesASnapshotThatDoesNotMatchItsManifest) {
    fs::remove_all(game / "WTF");
    writeFile(dir / "secret", "Foo = 1\n");  // the same bytes, outside the snapshot
    struct Case {
        const char* name;
        std::function<void()> spoil;
    };
    const Case cases[] = {
        {"changed bytes", [&] { writeFile(stored(settingsA), "Foo = 9\n"); }},
        {"more bytes", [&] { writeFile(stored(settingsA), "Foo = 1\nextra"); }},
        {"a missing file", [&] { fs::remove(stored(settingsB)); }},
        {"a link to a file outside",
         [&] {
             fs::remove(stored(settingsA));
             fs::create_symlink(dir / "secret", stored(settingsA));
         }},
        {"a linked folder in the snapshot",
         [&] {
             fs::rename(stored(settingsA).parent_path(), dir / "moved");
             fs::create_symlink(dir / "moved", stored(settingsA).parent_path());
         }},
        {"a path outside the accounts",
         [&] {
             rewriteManifest([](std::string& t) {
                 t.replace(t.find("WTF/Account/A/SavedVariables/Foo.lua"), 36,
                           "WTF/Account/../../../../../secret");
             });
         }},
        {"an absolute path",
         [&] {
             rewriteManifest([&](std::string& t) {
                 t.replace(t.find("WTF/Account/A/SavedVariables/Foo.lua"), 36,
                           (dir / "secret").string());
             });
         }},
        {"a wrong digest",
         [&] {
             rewriteManifest([](std::string& t) {
                 t.replace(t.find(sha256Hex("Foo = 1\n")), 64, sha256Hex("other"));
             });
         }},
    };
    const std::string manifest = readFile(dir / "snapshots" / id / "snapshot.json");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(dir / "snapshots" / id / "files");
        fs::remove_all(dir / "moved");
        writeFile(stored(settingsA), "Foo = 1\n");
        writeFile(stored(settingsB), "Foo = 2\n");
        writeFile(dir / "snapshots" / id / "snapshot.json", manifest);
        c.spoil();
        EXPECT_FALSE(planRestore(store, id, game.string()).has_value());
        EXPECT_FALSE(fs::exists(game / "WTF"));
        EXPECT_EQ(readFile(dir / "secret"), "Foo = 1\n");
    }
}

TEST_F(Restore, NeverWritesThroughALinkBelowTheAccounts) {
    fs::remove_all(game / "WTF");
    const fs::path outside = dir / "outside";
    fs::create_directories(outside / "SavedVariables");
    fs::create_directories(game / "WTF/Account");
    fs::create_symlink(outside, game / "WTF/Account/B");
    const auto plan = planRestore(store, id, game.string());
    // The plan may or may not see through the link; the restore must not write through it,
    // and must not write the other account's file either.
    if (plan) {
        const auto result = applyRestore(store, *plan, true);
        EXPECT_FALSE(result.has_value());
    }
    EXPECT_TRUE(fs::is_empty(outside / "SavedVariables"));
    EXPECT_FALSE(fs::exists(settingsA));
}

TEST_F(Restore, ALinkInTheFilesPlaceIsReplacedNotFollowed) {
    writeFile(dir / "target", "target");
    fs::remove(settingsA);
    fs::create_symlink(dir / "target", settingsA);
    const auto plan = planRestore(store, id, game.string());
    ASSERT_TRUE(plan.has_value()) << plan.error().text();
    EXPECT_EQ(plan->items[0].state, RestoreState::Differs);
    const auto result = applyRestore(store, *plan, true);
    ASSERT_TRUE(result.has_value()) << result.error().text();
    EXPECT_FALSE(fs::is_symlink(settingsA));
    EXPECT_EQ(readFile(settingsA), "Foo = 1\n");
    EXPECT_EQ(readFile(dir / "target"), "target");
}

TEST_F(Restore, ALinkedWtfFolderIsTheGamesOwn) {
    fs::rename(game / "WTF", dir / "synced-WTF");
    fs::create_symlink(dir / "synced-WTF", game / "WTF");
    fs::remove(dir / "synced-WTF/Account/A/SavedVariables/Foo.lua");
    const auto plan = planRestore(store, id, game.string());
    ASSERT_TRUE(plan.has_value()) << plan.error().text();
    const auto result = applyRestore(store, *plan, false);
    ASSERT_TRUE(result.has_value()) << result.error().text();
    EXPECT_EQ(result->restored, 1u);
    EXPECT_EQ(result->same, 1u);
    EXPECT_EQ(readFile(dir / "synced-WTF/Account/A/SavedVariables/Foo.lua"), "Foo = 1\n");
}

TEST_F(Restore, NeedsAGameFolderAndAKnownSnapshot) {
    EXPECT_FALSE(planRestore(store, id, "").has_value());
    EXPECT_FALSE(planRestore(store, "nothing", game.string()).has_value());
    EXPECT_FALSE(planRestore(store, "../snapshots/" + id, game.string()).has_value());
}

}  // namespace
}  // namespace veltro
