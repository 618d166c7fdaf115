/*
 * Takes snapshots of settings files and restores them in temporary folders, then checks what is on
 * disk. The usual path is: write settings into a game folder, let the store take a snapshot,
 * delete or change files, have planRestore compare the snapshot with the game, and pass that plan
 * to applyRestore. A plan describes the disk as it was when made, so a changed game needs a new
 * one. The fixture supplies a finished snapshot; the tests outside it build their own, because
 * their links or names must exist before the snapshot is taken. Tests of refusals also check that
 * the game was left unwritten.
 */
#include "addons/snapshot_restore.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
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
    // Leaves both originals in place; each test then deletes or changes what it needs.
    void SetUp() override {
        writeFile(settingsA, "Foo = 1\n");
        writeFile(settingsB, "Foo = 2\n");
        const auto taken = store.take({game.string(),
                                       SnapshotOperation::DeleteAddon,
                                       {"Foo"},
                                       {settingsA.string(), settingsB.string()}});
        // The outer value says whether taking worked, the inner one whether a snapshot came of it.
        // Both must hold before the id is read.
        ASSERT_TRUE(taken.has_value() && taken->has_value());
        id = (*taken)->id;
    }
    // Maps a game file to its copy: game/WTF/Account/A/SavedVariables/Foo.lua lies under
    // files/WTF/Account/A/SavedVariables/Foo.lua in the snapshot's folder. It also works once the
    // original is deleted, which the refusal test relies on.
    fs::path stored(const fs::path& original) const {
        return dir / "snapshots" / id / "files" / fs::relative(original, game);
    }
    // Edits the manifest's text behind the store's back, so the next planRestore reads the altered
    // version.
    void rewriteManifest(const std::function<void(std::string&)>& change) {
        const fs::path manifest = dir / "snapshots" / id / "snapshot.json";
        std::string text = readFile(manifest);
        change(text);
        writeFile(manifest, text);
    }

    // The order of these members matters: each initializer uses members declared above it, and the
    // temporary folder, being first, is destroyed last.
    test::TempDir dir;
    fs::path game = dir / "game";
    fs::path settingsA = game / "WTF/Account/A/SavedVariables/Foo.lua";
    fs::path settingsB = game / "WTF/Account/B/SavedVariables/Foo.lua";
    SnapshotStore store{(dir / "snapshots").string()};
    std::string id;
};

TEST_F(Restore, BringsDeletedFilesBackByteForByte) {
    // Takes the folders away as well, so the restore has to make them again.
    fs::remove_all(game / "WTF");
    const auto plan = planRestore(store, id, game.string());
    ASSERT_TRUE(plan.has_value()) << plan.error().text();
    EXPECT_EQ(plan->count(RestoreState::Missing), 2u);
    // The last argument says whether differing files may be replaced. Both files are missing here,
    // so false is enough.
    const auto result = applyRestore(store, *plan, false);
    ASSERT_TRUE(result.has_value()) << result.error().text();
    EXPECT_EQ(result->restored, 2u);
    EXPECT_EQ(readFile(settingsA), "Foo = 1\n");
    EXPECT_EQ(readFile(settingsB), "Foo = 2\n");
    // No temporary is left beside them.
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(settingsA.parent_path()))
        names.push_back(e.path().filename());
    // Comparing the whole listing, not just the file, would reveal a leftover temporary.
    EXPECT_EQ(names, std::vector<std::string>{"Foo.lua"});
}

TEST_F(Restore, ReplacesDifferingFilesOnlyWhenAskedAndKeepsWhatItReplaced) {
    // One file differs and the other is missing, so a single plan covers both states.
    writeFile(settingsB, "Foo = changed\n");
    fs::remove(settingsA);
    const auto plan = planRestore(store, id, game.string());
    ASSERT_TRUE(plan.has_value());
    EXPECT_EQ(plan->count(RestoreState::Missing), 1u);
    EXPECT_EQ(plan->count(RestoreState::Differs), 1u);

    // Without leave to replace, A comes back and B is counted as kept, with the player's bytes
    // untouched.
    const auto kept = applyRestore(store, *plan, false);
    ASSERT_TRUE(kept.has_value());
    EXPECT_EQ(kept->restored, 1u);
    EXPECT_EQ(kept->kept, 1u);
    EXPECT_EQ(readFile(settingsB), "Foo = changed\n");

    // The first plan still has A as missing, so a new one is needed to see it as Same.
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
    // One is the fixture's, the other was made by the replacing restore; the earlier restore,
    // which replaced nothing, added none. The newest comes first in the list.
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0].manifest.operation, SnapshotOperation::Restore);
    // Just B is saved: A was already the same and nothing of it was replaced.
    ASSERT_EQ(listed[0].manifest.files.size(), 1u);
    EXPECT_EQ(
        readFile(dir / "snapshots" / listed[0].id / "files" / listed[0].manifest.files[0].path),
        "Foo = changed\n");
}

TEST_F(Restore, RefusesASnapshotThatDoesNotMatchItsManifest) {
    fs::remove_all(game / "WTF");
    // Because the bytes match, size and digest would pass; the refusal has to come from where the
    // file lies.
    writeFile(dir / "secret", "Foo = 1\n");  // the same bytes, outside the snapshot
    struct Case {
        const char* name;
        std::function<void()> spoil;
    };
    // The changed bytes keep the length of the original, so the size can't give them away and the
    // digest must. The two link rows lead to the right bytes and are refused all the same.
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
                 // 36 is the length of the path replaced. From files/WTF/Account the five ".."
                 // lead through WTF, files, the snapshot's folder and snapshots up to the
                 // temporary folder, so the path really reaches "secret".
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
                 // 64 is the number of hex digits in a SHA-256 digest. The stored file stays as it
                 // was; here the manifest is what's wrong.
                 t.replace(t.find(sha256Hex("Foo = 1\n")), 64, sha256Hex("other"));
             });
         }},
    };
    const std::string manifest = readFile(dir / "snapshots" / id / "snapshot.json");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the last case's links before anything is written. remove_all deletes a link and
        // not its target; writing first would go through the link into "secret" or "moved".
        fs::remove_all(dir / "snapshots" / id / "files");
        // A filled "moved" left over from the previous case would make the rename into its place
        // fail.
        fs::remove_all(dir / "moved");
        writeFile(stored(settingsA), "Foo = 1\n");
        writeFile(stored(settingsB), "Foo = 2\n");
        writeFile(dir / "snapshots" / id / "snapshot.json", manifest);
        c.spoil();
        EXPECT_FALSE(planRestore(store, id, game.string()).has_value());
        // The game's WTF folder was removed at the start, so its absence shows that nothing was
        // written, not even a folder.
        EXPECT_FALSE(fs::exists(game / "WTF"));
        EXPECT_EQ(readFile(dir / "secret"), "Foo = 1\n");
    }
}

// Players keep an account, or its SavedVariables, on synced storage behind a link. The
// deletion read and removed the settings through it; the restore puts them back through
// it, and a link that is gone by then is not made again: the folder comes back real.
TEST(RestoreLinks, FolderLinksOfTheWtfTreeAreFollowedBothWays) {
    struct Case {
        const char* name;
        const char* linked;  // below the game folder, a link to the same path below "synced"
        bool linkGone;       // removed after the deletion
    };
    // The link's place decides which of the two files pass through it: the account's link carries
    // both, the SavedVariables link just the first, the character's link just the second.
    const Case cases[] = {
        {"an account folder", "WTF/Account/A", false},
        {"a SavedVariables folder", "WTF/Account/A/SavedVariables", false},
        {"a character's folder", "WTF/Account/A/Realm/Char", false},
        {"a link gone before the restore", "WTF/Account/A", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        const fs::path game = dir / "game";
        const fs::path synced = dir / "synced";
        // Also creates the link's target folder, so the link is not dangling when the settings are
        // written through it.
        writeFile(synced / c.linked / "keep.txt", "kept");
        // Makes the folders above the link but not the linked one, whose place must be free for
        // the link.
        fs::create_directories((game / c.linked).parent_path());
        fs::create_symlink(synced / c.linked, game / c.linked);
        const std::vector<std::string> files = {"WTF/Account/A/SavedVariables/Foo.lua",
                                                "WTF/Account/A/Realm/Char/SavedVariables/Foo.lua"};
        std::vector<std::string> paths;
        for (const std::string& f : files) {
            // Each file holds its own path, so contents restored to the wrong place would be
            // noticed.
            writeFile(game / f, "Foo = '" + f + "'\n");
            paths.push_back((game / f).string());
        }
        SnapshotStore store((dir / "snapshots").string());
        const auto taken =
            store.take({game.string(), SnapshotOperation::DeleteAddon, {"Foo"}, paths});
        ASSERT_TRUE(taken.has_value() && taken->has_value());
        ASSERT_EQ(store.list().at(0).manifest.files.size(), files.size());
        for (const std::string& p : paths) fs::remove(p);
        // Removes the link itself; the folder it points to stays under "synced".
        if (c.linkGone) fs::remove(game / c.linked);

        const auto plan = planRestore(store, (*taken)->id, game.string());
        ASSERT_TRUE(plan.has_value()) << plan.error().text();
        const auto result = applyRestore(store, *plan, false);
        ASSERT_TRUE(result.has_value()) << result.error().text();
        EXPECT_EQ(result->restored, files.size());
        for (const std::string& f : files) EXPECT_EQ(readFile(game / f), "Foo = '" + f + "'\n");
        EXPECT_EQ(fs::is_symlink(game / c.linked), !c.linkGone);
        for (const std::string& f : files) {
            SCOPED_TRACE(f);
            // For the link WTF/Account/A/SavedVariables the account's own file matches and the
            // character's file under Realm/Char doesn't. The added slash keeps the match to whole
            // folder names.
            const bool throughLink = f.starts_with(std::string(c.linked) + "/");
            // The deletion went through the link, so a file found here again was written by the
            // restore. With the link gone, nothing may reach the synced folder.
            EXPECT_EQ(fs::exists(synced / f), throughLink && !c.linkGone);
        }
        if (c.linkGone) {
            // symlink_status doesn't follow links, so this holds just for a real folder.
            EXPECT_TRUE(fs::is_directory(fs::symlink_status(game / c.linked)));
        }
    }
}

TEST_F(Restore, AFileOrADanglingLinkWhereAFolderBelongsStopsItBeforeAnyWrite) {
    struct Case {
        const char* name;
        std::function<void()> arrange;  // with A's and B's settings gone
    };
    const Case cases[] = {
        {"a file", [&] { writeFile(game / "WTF/Account/B", "a file"); }},
        {"a link to a file",
         [&] {
             writeFile(dir / "file", "a file");
             fs::create_symlink(dir / "file", game / "WTF/Account/B");
         }},
        {"a dangling link", [&] { fs::create_symlink(dir / "nowhere", game / "WTF/Account/B"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Also removes the previous case's file or link at Account/B, as the next one needs that
        // place free.
        fs::remove_all(game / "WTF");
        fs::remove_all(dir / "nowhere");
        fs::create_directories(game / "WTF/Account");
        c.arrange();
        const auto plan = planRestore(store, id, game.string());
        // The obstacle may be reported while planning or while applying; either will do, as long
        // as nothing is written.
        if (plan) {
            const auto result = applyRestore(store, *plan, true);
            EXPECT_FALSE(result.has_value());
        }
        // A's own place is free, so a restore working file by file could have written it before
        // meeting the obstacle at B.
        EXPECT_FALSE(fs::exists(settingsA));
        // Making folders through the dangling link would have created its target.
        EXPECT_FALSE(fs::exists(dir / "nowhere"));
    }
}

// A manifest can't name a file and its folder (it is refused); the game can still hold a
// folder where a file of the snapshot belongs. Nothing is written then, not half of it.
TEST_F(Restore, AFolderWhereAFileBelongsStopsItBeforeAnyWrite) {
    fs::remove(settingsA);
    fs::remove(settingsB);
    // The inner folder keeps the obstacle from being empty, and shows afterwards that its contents
    // survived.
    fs::create_directories(settingsB / "inner");
    const auto plan = planRestore(store, id, game.string());
    ASSERT_TRUE(plan.has_value()) << plan.error().text();
    // Even with leave to replace, a folder is not replaced by a file.
    const auto result = applyRestore(store, *plan, true);
    ASSERT_FALSE(result.has_value());
    EXPECT_NE(result.error().text().find("a folder stands where the file belongs"),
              std::string::npos)
        << result.error().text();
    EXPECT_FALSE(fs::exists(settingsA));
    EXPECT_TRUE(fs::is_directory(settingsB / "inner"));
    // The restore stopped before taking a snapshot of its own; just the fixture's is there.
    EXPECT_EQ(store.list().size(), 1u);
}

// A settings file and an account named in GBK (测试), as Chinese add-ons and players name
// them: the snapshot is taken and the restore writes the same bytes back under the same
// name.
TEST(RestoreNames, NamesThatAreNotUtf8ComeBackAsTheyWere) {
    test::TempDir dir;
    const std::string gbk = "\xB2\xE2\xCA\xD4";
    // The game folder carries such a name too, so the bytes must survive in the manifest's folder
    // as well as in the file's path.
    const fs::path game = dir / ("game-" + gbk);
    const fs::path file = game / "WTF/Account" / gbk / "SavedVariables" / (gbk + ".lua");
    // The contents are not valid UTF-8 either, and must come back as plain bytes.
    const std::string bytes = "T = '\xB2\xE2'\n";
    writeFile(file, bytes);
    SnapshotStore store((dir / "snapshots").string());
    const auto taken =
        store.take({game.string(), SnapshotOperation::DeleteAllSettings, {}, {file.string()}});
    ASSERT_TRUE(taken.has_value()) << taken.error().text();
    ASSERT_TRUE(taken->has_value());
    const auto listed = store.list();
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].manifest.gameFolder, game.string());
    ASSERT_EQ(listed[0].manifest.files.size(), 1u);
    EXPECT_EQ(listed[0].manifest.files[0].path,
              "WTF/Account/" + gbk + "/SavedVariables/" + gbk + ".lua");

    fs::remove_all(game / "WTF");
    const auto plan = planRestore(store, (*taken)->id, game.string());
    ASSERT_TRUE(plan.has_value()) << plan.error().text();
    const auto result = applyRestore(store, *plan, false);
    ASSERT_TRUE(result.has_value()) << result.error().text();
    EXPECT_EQ(result->restored, 1u);
    EXPECT_EQ(readFile(file), bytes);
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(file.parent_path()))
        names.push_back(e.path().filename().string());
    // A second file under a name with replaced characters would show up here.
    EXPECT_EQ(names, std::vector<std::string>{gbk + ".lua"});
}

TEST_F(Restore, ALinkInTheFilesPlaceIsReplacedNotFollowed) {
    writeFile(dir / "target", "target");
    fs::remove(settingsA);
    fs::create_symlink(dir / "target", settingsA);
    const auto plan = planRestore(store, id, game.string());
    ASSERT_TRUE(plan.has_value()) << plan.error().text();
    // The first item is A's file. The link counts as differing, so it takes the true below to have
    // it replaced.
    EXPECT_EQ(plan->items[0].state, RestoreState::Differs);
    const auto result = applyRestore(store, *plan, true);
    ASSERT_TRUE(result.has_value()) << result.error().text();
    EXPECT_FALSE(fs::is_symlink(settingsA));
    EXPECT_EQ(readFile(settingsA), "Foo = 1\n");
    // Had the restore written through the link, this file would hold the settings now.
    EXPECT_EQ(readFile(dir / "target"), "target");
}

TEST_F(Restore, ALinkedWtfFolderIsTheGamesOwn) {
    // Here the WTF folder itself becomes a link, after the snapshot was taken from a real one.
    fs::rename(game / "WTF", dir / "synced-WTF");
    fs::create_symlink(dir / "synced-WTF", game / "WTF");
    fs::remove(dir / "synced-WTF/Account/A/SavedVariables/Foo.lua");
    const auto plan = planRestore(store, id, game.string());
    ASSERT_TRUE(plan.has_value()) << plan.error().text();
    const auto result = applyRestore(store, *plan, false);
    ASSERT_TRUE(result.has_value()) << result.error().text();
    // A was deleted behind the link and is restored there; B is found through the link and counts
    // as the same.
    EXPECT_EQ(result->restored, 1u);
    EXPECT_EQ(result->same, 1u);
    EXPECT_EQ(readFile(dir / "synced-WTF/Account/A/SavedVariables/Foo.lua"), "Foo = 1\n");
}

TEST_F(Restore, NeedsAGameFolderAndAKnownSnapshot) {
    EXPECT_FALSE(planRestore(store, id, "").has_value());
    EXPECT_FALSE(planRestore(store, "nothing", game.string()).has_value());
    // Joined to the store's folder this would lead back to the real snapshot, so it is the form of
    // the id that must be refused.
    EXPECT_FALSE(planRestore(store, "../snapshots/" + id, game.string()).has_value());
}

}  // namespace
}  // namespace veltro
