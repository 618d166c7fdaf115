/*
 * Checks that an interrupted add-on update is undone and a committed one is kept. Beginning a
 * journal moves the old folders out of the way, and the test then writes a new version in their
 * place. Dropping the journal object without a commit or rollback plays the kill, because the
 * journal stays on disk. A recovery pass must then remove what the update created and bring the
 * old folders back, but leave alone an update still under way. Some tests build the journal
 * folders by hand to reach states between two steps.
 */
#include "addons/addon_journal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "log_capture.h"
#include "temp_dir.h"

namespace veltro {
namespace {

namespace fs = std::filesystem;
using test::readFile;
using test::writeFile;

// Sorted because a directory is listed in no fixed order. Hidden names are included, so a journal
// folder left behind makes an exact comparison fail.
std::vector<std::string> namesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

// What a journal's record holds: each name ended by a NUL.
std::string record(const std::vector<std::string>& names) {
    std::string text;
    // The last name gets its NUL too: {"Foo", "Gone"} gives nine bytes. An empty list gives an
    // empty file, a record that exists but names nothing.
    for (const std::string& name : names) text.append(name).push_back('\0');
    return text;
}

// An AddOns folder with the add-on Foo (old version) and a folder Other the player has.
class Journal : public ::testing::Test {
  protected:
    // Old.lua belongs to the old version only, so the folder's listing tells a full return of the
    // old version from a mixture with the new one.
    void SetUp() override {
        writeFile(addons / "Foo/Foo.toc", "## Title: old\n");
        writeFile(addons / "Foo/Old.lua", "old");
        writeFile(addons / "Other/Other.toc", "## Title: other\n");
    }
    // Starts an update of Foo and leaves it where a kill would: the journal stays on disk.
    void killDuringUpdate(const std::set<std::string>& mayCreate,
                          const std::function<void()>& extractPart) {
        // The journal object lives until this function returns, so extractPart runs during the
        // update and the caller sees the state after the kill. A failed assertion leaves only this
        // function, not the test that called it.
        auto journal = AddonJournal::begin(addons.string(), mayCreate, {(addons / "Foo").string()});
        ASSERT_TRUE(journal.has_value()) << journal.error().text();
        extractPart();
    }
    void expectOldFoo() {
        EXPECT_EQ(namesIn(addons / "Foo"), (std::vector<std::string>{"Foo.toc", "Old.lua"}));
        EXPECT_EQ(readFile(addons / "Foo/Foo.toc"), "## Title: old\n");
    }
    // Has to stay declared before addons, whose initialiser uses it.
    test::TempDir dir;
    fs::path addons = dir / "AddOns";
    test::LogCapture log;
};

TEST_F(Journal, AKillDuringExtractionIsUndoneAtRecovery) {
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> written;
    };
    const Case cases[] = {
        {"nothing written yet", [](const fs::path&) {}},
        {"half an add-on",
         [](const fs::path& a) {
             writeFile(a / "Foo/Foo.toc", "## Title: ne");
             writeFile(a / "Foo_Extra/x.lua", "x");
         }},
        {"whole but not committed",
         [](const fs::path& a) {
             writeFile(a / "Foo/Foo.toc", "## Title: new\n## Ferrule-Version: 3\n");
             writeFile(a / "Foo_Extra/x.lua", "x");
         }},
    };
    // The cases share one AddOns folder, so each starts from what the previous recovery restored.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Other is listed as a folder the update may create although it already exists, so
        // recovery must keep it. Foo_Extra did not exist before and must go.
        killDuringUpdate({"Foo", "Foo_Extra", "Other"}, [&] { c.written(addons); });
        recoverInterruptedExtractions(addons.string());
        EXPECT_EQ(namesIn(addons), (std::vector<std::string>{"Foo", "Other"}));
        expectOldFoo();
        EXPECT_EQ(namesIn(addons / "Other"), (std::vector<std::string>{"Other.toc"}));
    }
    // The fixture has a member called log, but a name before :: is looked up among namespaces and
    // types only, so log::Level still finds the namespace.
    const auto lines = log.messages(log::Level::Info);
    // One line for each of the three cases, even the one that wrote nothing, because Foo had
    // already been set aside when the journal began.
    EXPECT_EQ(std::count(lines.begin(), lines.end(),
                         "the old version was put back: " + (addons / "Foo").string()),
              3);
}

TEST_F(Journal, AKillDuringAnUpdateOfSeveralFoldersBringsThemAllBack) {
    writeFile(addons / "Foo_Options/Dropped.lua", "old");
    {
        // The old folders include Foo_New, which does not exist, and Foo twice. Neither may make
        // the beginning fail.
        auto journal =
            AddonJournal::begin(addons.string(), {"Foo", "Foo_Options", "Foo_New"},
                                {(addons / "Foo").string(), (addons / "Foo_Options").string(),
                                 (addons / "Foo_New").string(), (addons / "Foo").string()});
        ASSERT_TRUE(journal.has_value()) << journal.error().text();
        EXPECT_EQ(namesIn(addons).size(), 2u);  // Other and the journal
        writeFile(addons / "Foo/Foo.toc", "## Title: new\n");
        writeFile(addons / "Foo_Options/Options.lua", "new");
        writeFile(addons / "Foo_New/x.lua", "x");
    }
    recoverInterruptedExtractions(addons.string());
    EXPECT_EQ(namesIn(addons), (std::vector<std::string>{"Foo", "Foo_Options", "Other"}));
    expectOldFoo();
    EXPECT_EQ(namesIn(addons / "Foo_Options"), std::vector<std::string>{"Dropped.lua"});
    const auto lines = log.messages(log::Level::Info);
    // Foo was listed twice but must be put back, and reported, once.
    for (const char* name : {"Foo", "Foo_Options"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(std::count(lines.begin(), lines.end(),
                             "the old version was put back: " + (addons / name).string()),
                  1);
    }
}

TEST_F(Journal, ALinkIsNeverSetAside) {
    writeFile(dir / "checkout/Foo_Dev.toc", "## Title: dev\n");
    fs::create_directory_symlink(dir / "checkout", addons / "Foo_Dev");
    {
        // Both paths are offered as old folders. Foo is moved away as usual, while the link has to
        // stay where it is.
        auto journal =
            AddonJournal::begin(addons.string(), {"Foo", "Foo_Dev"},
                                {(addons / "Foo").string(), (addons / "Foo_Dev").string()});
        ASSERT_TRUE(journal.has_value()) << journal.error().text();
        EXPECT_TRUE(fs::is_symlink(addons / "Foo_Dev"));
        EXPECT_FALSE(fs::exists(addons / "Foo"));
        // Undoes the update at once through the live object, without a recovery pass.
        journal->rollBack();
    }
    EXPECT_TRUE(fs::is_symlink(addons / "Foo_Dev"));
    // The folder behind the link must be untouched too, not just the link itself.
    EXPECT_EQ(readFile(dir / "checkout/Foo_Dev.toc"), "## Title: dev\n");
    expectOldFoo();
}

TEST_F(Journal, AJournalIsNeverSetAside) {
    fs::create_directory(addons / ".veltro-old-zzzzzz");
    {
        auto journal = AddonJournal::begin(addons.string(), {"Foo"},
                                           {(addons / ".veltro-old-zzzzzz").string()});
        ASSERT_TRUE(journal.has_value()) << journal.error().text();
        // A commit discards what was set aside. The folder's survival below therefore shows that
        // it was never moved into the new journal.
        journal->commit();
    }
    EXPECT_TRUE(fs::is_directory(addons / ".veltro-old-zzzzzz"));
    expectOldFoo();
}

TEST_F(Journal, RecoveryOfHandMadeStatesAtEachKillPoint) {
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> state;  // what the kill left beside Foo
        std::vector<std::string> addons;             // AddOns afterwards
        const char* fooToc;                          // Foo/Foo.toc afterwards
    };
    const Case cases[] = {
        {"journal folder made, nothing moved",
         [](const fs::path& a) { fs::create_directory(a / ".veltro-old-aaaaaa"); },
         {"Foo", "Other"},
         "## Title: old\n"},
        {"record half written, nothing moved",
         [](const fs::path& a) { writeFile(a / ".veltro-old-aaaaaa/created.part", "Fo"); },
         {"Foo", "Other"},
         "## Title: old\n"},
        // Also what a rollback leaves when a kill follows the removal of its record.
        {"old folder moved, no record",
         [](const fs::path& a) { fs::rename(a / "Foo", a / ".veltro-old-aaaaaa/Foo"); },
         {"Foo", "Other"},
         "## Title: old\n"},
        {"commit marked, old copy half removed",
         [](const fs::path& a) {
             // The done name marks the commit, and from then on the new version counts. Recovery
             // has to finish deleting this old copy, which already lacks Old.lua, instead of
             // putting it back.
             fs::rename(a / "Foo", a / ".veltro-done-aaaaaa/Foo");
             fs::remove(a / ".veltro-done-aaaaaa/Foo/Old.lua");
             writeFile(a / "Foo/Foo.toc", "## Title: new\n");
             writeFile(a / "Foo_Extra/x.lua", "x");
         },
         {"Foo", "Foo_Extra", "Other"},
         "## Title: new\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own folder, unlike the fixture's shared one, so a state left by one
        // cannot influence the next.
        test::TempDir root;
        const fs::path a = root / "AddOns";
        writeFile(a / "Foo/Foo.toc", "## Title: old\n");
        writeFile(a / "Foo/Old.lua", "old");
        writeFile(a / "Other/Other.toc", "## Title: other\n");
        // Both journal folders are made up front so that a case can rename Foo into either. In the
        // committed case the empty old journal remains beside the done one, and recovery has to
        // clear both.
        fs::create_directory(a / ".veltro-old-aaaaaa");
        fs::create_directory(a / ".veltro-done-aaaaaa");
        c.state(a);
        // Only the committed case puts something in here. For the others the folder has to go, or
        // they would not show the state their name describes.
        if (fs::is_empty(a / ".veltro-done-aaaaaa")) fs::remove(a / ".veltro-done-aaaaaa");
        recoverInterruptedExtractions(a.string());
        // The expected lists hold no journal names, so recovery must also have removed the journal
        // folders.
        EXPECT_EQ(namesIn(a), c.addons);
        EXPECT_EQ(readFile(a / "Foo/Foo.toc"), c.fooToc);
    }
}

TEST_F(Journal, ARecordNamesOnlyEntriesOfTheAddOnsFolder) {
    writeFile(dir / "outside/keep.txt", "keep");
    // Joined to the AddOns path, these names would reach a sibling folder, the parent, AddOns
    // itself, another journal and a file inside Foo. Only Gone is a plain entry that recovery may
    // delete.
    writeFile(addons / ".veltro-old-bbbbbb/created",
              record({"../outside", "..", ".", "", ".veltro-old-cccccc", "Foo/Foo.toc", "Gone"}));
    writeFile(addons / ".veltro-old-cccccc/created", record({}));
    // Gone has to disappear, which proves that the record was read and not rejected as a whole
    // because of its other names.
    writeFile(addons / "Gone/x.lua", "x");
    recoverInterruptedExtractions(addons.string());
    EXPECT_EQ(readFile(dir / "outside/keep.txt"), "keep");
    EXPECT_EQ(namesIn(addons), (std::vector<std::string>{"Foo", "Other"}));
    expectOldFoo();
}

TEST_F(Journal, AnOldFolderThatCannotReturnStaysInItsJournal) {
    // Something took Foo's name although the record did not name it: nothing is overwritten.
    writeFile(addons / ".veltro-old-bbbbbb/created", record({}));
    // With Foo absent from the record, the Foo in AddOns does not count as the update's work and
    // may not be deleted. The name is therefore taken, and both copies have to survive.
    writeFile(addons / ".veltro-old-bbbbbb/Foo/Foo.toc", "## Title: older\n");
    recoverInterruptedExtractions(addons.string());
    expectOldFoo();
    EXPECT_EQ(readFile(addons / ".veltro-old-bbbbbb/Foo/Foo.toc"), "## Title: older\n");
}

TEST_F(Journal, AKillDuringAnInstallRemovesOnlyWhatWasNew) {
    {
        // The empty last list sets nothing aside, as in a first install. New is absent at this
        // point and Other is present, and that difference decides what recovery removes.
        auto journal = AddonJournal::begin(addons.string(), {"New", "Other"}, {});
        ASSERT_TRUE(journal.has_value()) << journal.error().text();
        writeFile(addons / "New/New.toc", "## Title: ne");
        writeFile(addons / "Other/New.lua", "x");
    }
    recoverInterruptedExtractions(addons.string());
    EXPECT_EQ(namesIn(addons), (std::vector<std::string>{"Foo", "Other"}));
    // New.lua stays although the interrupted install wrote it: the undo works on whole folders
    // that were new, not on single files in folders that existed before.
    EXPECT_EQ(namesIn(addons / "Other"), (std::vector<std::string>{"New.lua", "Other.toc"}));
}

TEST_F(Journal, ARecoveryBesideAnExtractionUnderWayLeavesItAlone) {
    {
        // While this object lives the update counts as under way, even for a recovery run by the
        // same process. The scope's end turns it into an abandoned one.
        auto journal = AddonJournal::begin(addons.string(), {"Foo"}, {(addons / "Foo").string()});
        ASSERT_TRUE(journal.has_value()) << journal.error().text();
        writeFile(addons / "Foo/Foo.toc", "## Title: new\n");
        // A refresh while the update writes.
        recoverInterruptedExtractions(addons.string());
        // The half-finished update keeps its new file; an undo here would pull the folder away
        // from a running extraction.
        EXPECT_EQ(readFile(addons / "Foo/Foo.toc"), "## Title: new\n");
        ASSERT_EQ(namesIn(addons).size(), 3u);  // Foo, Other and the journal
    }
    // Abandoned without a commit, as a kill would leave it: the next recovery undoes it.
    recoverInterruptedExtractions(addons.string());
    EXPECT_EQ(namesIn(addons), (std::vector<std::string>{"Foo", "Other"}));
    expectOldFoo();
}

TEST_F(Journal, ACommittedUpdateLeavesOnlyTheNewVersion) {
    auto journal = AddonJournal::begin(addons.string(), {"Foo"}, {(addons / "Foo").string()});
    ASSERT_TRUE(journal.has_value()) << journal.error().text();
    writeFile(addons / "Foo/Foo.toc", "## Title: new\n");
    journal->commit();
    // With the commit done there is nothing left to undo, so this pass must not bring the old
    // version back.
    recoverInterruptedExtractions(addons.string());
    EXPECT_EQ(namesIn(addons), (std::vector<std::string>{"Foo", "Other"}));
    // Old.lua is gone, so the new version replaced the folder instead of being merged into it.
    EXPECT_EQ(namesIn(addons / "Foo"), (std::vector<std::string>{"Foo.toc"}));
}

TEST_F(Journal, AnOldFolderOutsideTheAddOnsFolderIsRefused) {
    writeFile(dir / "Elsewhere/Foo/Foo.toc", "x");
    auto journal =
        AddonJournal::begin(addons.string(), {"Foo"}, {(dir / "Elsewhere/Foo").string()});
    EXPECT_FALSE(journal.has_value());
    // The refusal must come without side effects: Foo is still in place and no journal folder has
    // been left behind.
    EXPECT_EQ(namesIn(addons), (std::vector<std::string>{"Foo", "Other"}));
    EXPECT_EQ(readFile(dir / "Elsewhere/Foo/Foo.toc"), "x");
}

}  // namespace
}  // namespace veltro
