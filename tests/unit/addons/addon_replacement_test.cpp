/*
 * Replaces and adds add-on folders with a lambda standing in for the archive's extraction, then
 * compares names and contents on disk. The lambda writes the new files and returns success or an
 * error, and that result decides whether the old folders are dropped or brought back. The fixtures
 * lay out a fresh AddOns folder for each test. Folder listings are compared in full, so a leftover
 * working entry fails a test just as a missing add-on does.
 */
#include "addons/addon_replacement.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "temp_dir.h"

namespace veltro {
namespace {

namespace fs = std::filesystem;

// Sorted because directory_iterator gives no fixed order. Hidden entries are listed as well, which
// is how the tests notice set-aside copies that were not cleaned up. Only the top level is read,
// and a missing folder throws.
std::vector<std::string> namesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

// Starts with Foo, the add-on to be replaced, and Other, which shows what happens to its
// neighbours. Old.lua exists only in the old version, so its presence tells afterwards which
// version of Foo is there.
class ReplaceAddonFolder : public ::testing::Test {
  protected:
    void SetUp() override {
        test::writeFile(addons / "Foo/Foo.toc", "## Title: old\n");
        test::writeFile(addons / "Foo/Old.lua", "old");
        test::writeFile(addons / "Other/Other.toc", "## Title: other\n");
    }
    test::TempDir dir;
    // Initialised from dir, so it has to be declared after it.
    fs::path addons = dir / "AddOns";
};

TEST_F(ReplaceAddonFolder, SuccessLeavesOnlyTheNewFiles) {
    // The arguments are the add-on's folder, the AddOns folder, the folder names the archive
    // brings, and the extraction to run.
    auto r = replaceAddonFolder((addons / "Foo").string(), addons.string(), {"Foo"}, [&] {
        test::writeFile(addons / "Foo/Foo.toc", "## Title: new\n");
        return std::expected<void, Error>();
    });
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(namesIn(addons), (std::vector<std::string>{"Foo", "Other"}));
    // The extraction never touched Old.lua; it is gone because the folder is replaced whole and
    // not written over.
    EXPECT_EQ(namesIn(addons / "Foo"), (std::vector<std::string>{"Foo.toc"}));
    EXPECT_EQ(test::readFile(addons / "Foo/Foo.toc"), "## Title: new\n");
}

TEST_F(ReplaceAddonFolder, TheOldFolderIsAsideWhileTheExtractionRuns) {
    (void)replaceAddonFolder((addons / "Foo").string(), addons.string(), {"Foo"}, [&] {
        EXPECT_FALSE(fs::exists(addons / "Foo"));
        // The set-aside copy holds no .toc file at the top of an add-on folder.
        for (const auto& e : fs::directory_iterator(addons)) {
            if (e.path().filename() == "Other") continue;
            // Whatever lies beside Other at this moment must have a hidden name.
            EXPECT_TRUE(e.path().filename().string().starts_with("."));
            EXPECT_FALSE(fs::exists(e.path() / "Foo.toc"));
        }
        return std::expected<void, Error>();
    });
}

TEST_F(ReplaceAddonFolder, FailurePutsTheOldFolderBackAndRemovesWhatWasWritten) {
    auto r =
        replaceAddonFolder((addons / "Foo").string(), addons.string(), {"Foo", "Foo_Extra"}, [&] {
            test::writeFile(addons / "Foo/Foo.toc", "## Title: half\n");
            // Foo_Extra did not exist before, so undoing means deleting it, while Foo must lose
            // its half-written files and get the old ones back.
            test::writeFile(addons / "Foo_Extra/Extra.toc", "x");
            return std::expected<void, Error>(std::unexpected(Error("broken entry")));
        });
    ASSERT_FALSE(r.has_value());
    // The extraction's own error reaches the caller with its text unchanged.
    EXPECT_EQ(r.error().text(), "broken entry");
    EXPECT_EQ(namesIn(addons), (std::vector<std::string>{"Foo", "Other"}));
    EXPECT_EQ(namesIn(addons / "Foo"), (std::vector<std::string>{"Foo.toc", "Old.lua"}));
    EXPECT_EQ(test::readFile(addons / "Foo/Foo.toc"), "## Title: old\n");
}

TEST_F(ReplaceAddonFolder, AFolderThatIsGoneIsNoObstacle) {
    fs::remove_all(addons / "Foo");
    // With Foo gone and no names given there is nothing to set aside or to bring back, yet the
    // extraction's error still comes through.
    auto r = replaceAddonFolder((addons / "Foo").string(), addons.string(), {}, [&] {
        return std::expected<void, Error>(std::unexpected(Error("no zip")));
    });
    EXPECT_FALSE(r.has_value());
    EXPECT_EQ(namesIn(addons), (std::vector<std::string>{"Other"}));
}

// Foo_Options starts with Dropped.lua and Kept.lua, and the extraction writes only Kept.lua. After
// a success the folder holds just the new Kept.lua; after a failure it holds both files with their
// old content.
TEST_F(ReplaceAddonFolder, EveryFolderTheArchiveBringsIsReplacedWhole) {
    test::writeFile(addons / "Foo_Options/Dropped.lua", "old");
    test::writeFile(addons / "Foo_Options/Kept.lua", "old");
    struct Case {
        const char* name;
        bool succeeds;
        std::vector<std::string> options;  // Foo_Options afterwards
        std::vector<std::string> foo;      // Foo afterwards
    };
    const Case cases[] = {
        {"success drops what the release dropped", true, {"Kept.lua"}, {"Foo.toc"}},
        {"failure brings every folder back",
         false,
         {"Dropped.lua", "Kept.lua"},
         {"Foo.toc", "Old.lua"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = replaceAddonFolder(
            (addons / "Foo").string(), addons.string(), {"Foo", "Foo_Options", "Other"}, [&] {
                // Every folder the archive names is aside while it extracts.
                EXPECT_FALSE(fs::exists(addons / "Foo_Options"));
                // Other is not the add-on being updated, but the archive names it, so it is set
                // aside like the rest.
                EXPECT_FALSE(fs::exists(addons / "Other"));
                test::writeFile(addons / "Foo/Foo.toc", "## Title: new\n");
                test::writeFile(addons / "Foo_Options/Kept.lua", "new");
                test::writeFile(addons / "Other/Other.toc", "## Title: new other\n");
                if (c.succeeds) return std::expected<void, Error>();
                // Both returns spell out the full type, because a lambda without a declared return
                // type must deduce the same one from each.
                return std::expected<void, Error>(std::unexpected(Error("broken entry")));
            });
        EXPECT_EQ(r.has_value(), c.succeeds);
        EXPECT_EQ(namesIn(addons), (std::vector<std::string>{"Foo", "Foo_Options", "Other"}));
        EXPECT_EQ(namesIn(addons / "Foo_Options"), c.options);
        EXPECT_EQ(namesIn(addons / "Foo"), c.foo);
        EXPECT_EQ(test::readFile(addons / "Foo_Options/Kept.lua"), c.succeeds ? "new" : "old");
        EXPECT_EQ(test::readFile(addons / "Other/Other.toc"),
                  c.succeeds ? "## Title: new other\n" : "## Title: other\n");
        // The next case starts from the old version again.
        fs::remove_all(addons);
        // GoogleTest calls SetUp once per test and not per turn of this loop. It does not make
        // Foo_Options, so the two files below are written again by hand.
        SetUp();
        test::writeFile(addons / "Foo_Options/Dropped.lua", "old");
        test::writeFile(addons / "Foo_Options/Kept.lua", "old");
    }
}

// The list of names decides what is replaced: Foo_Options shares Foo's prefix but is not listed,
// so its old file survives a successful update.
TEST_F(ReplaceAddonFolder, NamesTheArchiveDoesNotBringStay) {
    test::writeFile(addons / "Foo_Options/Options.lua", "old");
    auto r = replaceAddonFolder((addons / "Foo").string(), addons.string(), {"Foo"}, [&] {
        test::writeFile(addons / "Foo/Foo.toc", "## Title: new\n");
        return std::expected<void, Error>();
    });
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(namesIn(addons / "Foo_Options"), std::vector<std::string>{"Options.lua"});
    EXPECT_EQ(namesIn(addons / "Other"), std::vector<std::string>{"Other.toc"});
}

// Only Other exists at the start, so anything else found later was added by the call under test.
class AddToAddonsFolder : public ::testing::Test {
  protected:
    void SetUp() override { test::writeFile(addons / "Other/Other.toc", "## Title: other\n"); }
    test::TempDir dir;
    fs::path addons = dir / "AddOns";
};

TEST_F(AddToAddonsFolder, FailureRemovesEverythingTheExtractionAdded) {
    // Other is listed although it was there before and the extraction never writes it. A failure
    // must therefore not simply delete every listed name.
    auto r = addToAddonsFolder(addons.string(), {"New", "New_Config", "Other"}, [&] {
        test::writeFile(addons / "New/New.toc", "## Title: new\n");
        test::writeFile(addons / "New_Config/a.lua", "x");
        return std::expected<void, Error>(std::unexpected(Error("bad crc")));
    });
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().text(), "bad crc");
    EXPECT_EQ(namesIn(addons), (std::vector<std::string>{"Other"}));
}

TEST_F(AddToAddonsFolder, SuccessKeepsTheNewFoldersAndLeavesNoJournal) {
    auto r = addToAddonsFolder(addons.string(), {"New"}, [&] {
        test::writeFile(addons / "New/New.toc", "## Title: new\n");
        return std::expected<void, Error>();
    });
    ASSERT_TRUE(r.has_value());
    // A journal left in the folder would show up as a third name.
    EXPECT_EQ(namesIn(addons), (std::vector<std::string>{"New", "Other"}));
}

TEST_F(AddToAddonsFolder, AMissingAddOnsFolderIsMade) {
    // Takes away the folder SetUp made, Other included, so New is the only name expected at the
    // end.
    fs::remove_all(addons);
    auto r = addToAddonsFolder(addons.string(), {"New"}, [&] {
        test::writeFile(addons / "New/New.toc", "## Title: new\n");
        return std::expected<void, Error>();
    });
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(namesIn(addons), (std::vector<std::string>{"New"}));
}

}  // namespace
}  // namespace veltro
