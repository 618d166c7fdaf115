/*
 * Checks three helpers of the install steps against tables of cases: how a catalogue add-on
 * compares with the installed list, which strings may serve as a folder name, and which .toc path
 * belongs to an add-on. The loops put the case's name into the trace, so a failure says which row
 * broke. The comparison and the name check work on plain values, while the last test lays out real
 * files in a fresh temporary folder for each row.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "addons/install_steps.h"
#include "temp_dir.h"

namespace veltro {
namespace {

// Sets just the two fields the comparison cases vary. A stamp of 0 plays the part of "no stamp" in
// the rows below.
TocInfo installed(std::string name, std::int64_t stamp) {
    TocInfo info;
    info.Name = std::move(name);
    info.Ferrule_Version = stamp;
    return info;
}

TEST(CompareInstalled, MatchesTheFirstEntryOfTheNameInAnyLetterCase) {
    // The order matters: two entries differ only in letter case, and the earlier one must win. For
    // "questie" at version 21 the stamp 18 gives Upgrade; the later entry's 30 would give
    // UpToDate.
    const std::vector<TocInfo> list = {installed("Bagnon", 10), installed("weakauras", 0),
                                       installed("QUESTIE", 18), installed("Questie", 30),
                                       installed("Ä-Addon", 3)};
    struct Case {
        const char* name;
        const char* addon;
        std::int64_t version;
        InstalledMatch match;
    };
    // A missing stamp outranks the version comparison: at version 0 the numbers 0 and 0 are equal,
    // yet the answer is Foreign and not UpToDate.
    const Case cases[] = {
        {"not installed", "Dominos", 9, InstalledMatch::None},
        {"same version", "Bagnon", 10, InstalledMatch::UpToDate},
        {"later stamp", "bagnon", 9, InstalledMatch::UpToDate},
        {"older stamp", "BAGNON", 11, InstalledMatch::Upgrade},
        {"no stamp: not from the catalogue", "WeakAuras", 25, InstalledMatch::Foreign},
        {"no stamp even at version 0", "WeakAuras", 0, InstalledMatch::Foreign},
        {"first entry decides", "questie", 21, InstalledMatch::Upgrade},
        {"non-ASCII letter case", "ä-addon", 3, InstalledMatch::UpToDate},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(compareInstalled(list, c.addon, c.version), c.match);
    }
}

TEST(IsFolderName, AcceptsOnePlainPathElementOnly) {
    struct Case {
        const char* name;
        std::string folder;
        bool ok;
    };
    // The NUL row passes its length of 3, because a string built from the bare literal would end
    // at "a", which is an acceptable name.
    const Case cases[] = {
        {"plain", "Bagnon", true},
        {"with dash and dot", "DBM-Core.v2", true},
        {"markup is still one element", "Tag<b>&\"'x", true},
        {"empty", "", false},
        {"dot", ".", false},
        {"dot dot", "..", false},
        {"climbs out", "../../etc", false},
        {"absolute", "/etc", false},
        {"nested", "a/b", false},
        {"NUL byte", std::string("a\0b", 3), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(isFolderName(c.folder), c.ok);
    }
}

TEST(AddonTocPath, StaysOneFolderBelowTheAddOnsFolder) {
    struct Case {
        const char* name;
        const char* addon;
        const char* path;  // nullptr: refused
    };
    // Dots are refused as a whole element, not as characters, so "a..b" passes while ".." does
    // not.
    const Case cases[] = {
        {"plain", "Questie", "/g/Interface/AddOns/Questie/Questie.toc"},
        {"dots inside a name", "a..b", "/g/Interface/AddOns/a..b/a..b.toc"},
        {"parent", "../x", nullptr},
        {"two elements", "a/b", nullptr},
        {"empty", "", nullptr},
        {"dot", ".", nullptr},
        {"dot dot", "..", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = addonTocPath("/g/Interface/AddOns", c.addon);
        if (c.path == nullptr) {
            // The streamed *path is evaluated only when the assertion fails, which is just when
            // there is a value to print.
            EXPECT_FALSE(path.has_value()) << *path;
        } else {
            // An unexpected refusal turns into an empty string, which differs from the expected
            // paths and so fails the comparison without touching a missing value.
            EXPECT_EQ(path.value_or(""), c.path);
        }
    }
}

// The stamp goes into the file the list reads for the folder.
TEST(AddonTocPath, PicksTheFileTheListReads) {
    using Files = std::vector<std::string>;
    struct Case {
        const char* name;
        // A trailing "/" makes the entry a folder and a trailing "@" makes it a dangling link;
        // other entries become empty files.
        Files files;      // below the add-on's folder "Tri"
        const char* toc;  // the file chosen, below "Tri"; nullptr: refused
    };
    const Case cases[] = {
        {"only a plain file", {"Tri.toc"}, "Tri.toc"},
        {"three flavours without a plain file",
         {"Tri_Mainline.toc", "Tri_TBC.toc", "Tri_Vanilla.toc"},
         "Tri_Vanilla.toc"},
        {"classic before plain", {"Tri-Classic.toc", "Tri.toc", "Tri-BCC.toc"}, "Tri-Classic.toc"},
        {"legacy lower case", {"Tri-classic.toc", "Tri-tbc.toc"}, "Tri-classic.toc"},
        {"an unrelated file is not stamped", {"TriExtra.toc", "Tri.toc"}, "Tri.toc"},
        // Reading Tri.toc then fails as it always did: no such file.
        {"no own file", {"TriExtra.toc"}, "Tri.toc"},
        {"no file at all", {}, "Tri.toc"},
        {"retail only", {"Tri_Mainline.toc", "TriExtra.toc"}, nullptr},
        {"a folder named like a .toc file is no file", {"Tri_Vanilla.toc/", "Tri.toc"}, "Tri.toc"},
        {"a dangling link is passed over", {"A.toc@", "Tri_Vanilla.toc"}, "Tri_Vanilla.toc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir addons;
        // Made before the files, so the row without files meets an empty folder rather than a
        // missing one.
        std::filesystem::create_directories(addons / "Tri");
        for (const std::string& file : c.files) {
            // Drops the marker: "Tri_Vanilla.toc/" becomes "Tri_Vanilla.toc". Without a marker the
            // search gives npos and substr keeps the whole name.
            const auto path = addons / "Tri" / file.substr(0, file.find_first_of("/@"));
            if (file.ends_with('/')) {
                std::filesystem::create_directories(path);
            } else if (file.ends_with('@')) {
                // Nothing creates "nowhere", so the link has no target.
                std::filesystem::create_symlink(addons / "nowhere", path);
            } else {
                test::writeFile(path, "");
            }
        }
        const auto path = addonTocPath(addons.path().string(), "Tri");
        if (c.toc == nullptr) {
            ASSERT_FALSE(path.has_value()) << *path;
            EXPECT_EQ(path.error().text(), "stamp " + (addons / "Tri").string() +
                                               ": no .toc file that the Classic Era client loads");
        } else {
            EXPECT_EQ(path.value_or(""), (addons / "Tri" / c.toc).string());
        }
    }
}

}  // namespace
}  // namespace veltro
