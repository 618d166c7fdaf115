/*
 * Tests the snapshot store in real folders, from taking and listing through retention to the
 * clean-up after killed writers. The fixture builds a small game folder and makes a new store
 * object for each call, so what one step leaves for the next passes through the disk alone. The
 * usual path is a request handed to take, then a look at the folder itself and at list, which
 * reads it back. Some tests change process-wide state, namely signal handling, the file-size limit
 * and the stop request, and put it back before they judge the result.
 */
#include "addons/snapshot_store.h"
#include "base/stop_request.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "addons/file_digest.h"
#include "log_capture.h"
#include "temp_dir.h"
#include "writer_processes.h"

namespace veltro {
namespace {

namespace fs = std::filesystem;
using std::chrono::hours;
using test::readFile;
using test::writeFile;
using Clock = std::chrono::system_clock;

const Clock::time_point kNow = Clock::from_time_t(1797827412);  // 2026-12-21 04:30:12 UTC

// The error code makes a folder that cannot be opened give an empty list instead of an exception,
// so tests can ask about a snapshots folder that was never made. The names are sorted because
// directory iteration has no fixed order.
std::vector<std::string> namesIn(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

// A game folder with the settings of Foo in two accounts, and a store beside it whose clock
// the test sets.
class Snapshots : public ::testing::Test {
  protected:
    void SetUp() override {
        writeFile(accounts / "A/SavedVariables/Foo.lua", "Foo = { a = 1 }\n");
        writeFile(accounts / "A/SavedVariables/Foo.lua.bak", "Foo = {}\n");
        // Larger than the 64 KiB file-size limit that two tests set, while the two files above are
        // far smaller: under that limit the copy of this one is what fails.
        writeFile(accounts / "B/SavedVariables/Foo.lua", std::string(200000, 'b'));
    }
    // Each call gives a new store on the same folder. The clock reads the fixture's `now` when it
    // is asked, so a test moves time by changing that member, and the store must not outlive the
    // fixture.
    SnapshotStore store(RetentionLimits limits = {}) {
        return SnapshotStore((dir / "data/snapshots").string(), limits, [this] { return now; });
    }
    SnapshotRequest fooRequest() const {
        return {game.string(),
                SnapshotOperation::DeleteAddon,
                {"Foo"},
                {(accounts / "A/SavedVariables/Foo.lua").string(),
                 (accounts / "A/SavedVariables/Foo.lua.bak").string(),
                 (accounts / "B/SavedVariables/Foo.lua").string()}};
    }
    fs::path snapshots() const { return dir / "data/snapshots"; }
    // Names with a leading dot are the lock file and folders still being written, not snapshots.
    // Ids start with their time, so the sorted list runs from the oldest to the newest.
    std::vector<std::string> ids() const {
        std::vector<std::string> names;
        for (const std::string& n : namesIn(snapshots()))
            if (n.front() != '.') names.push_back(n);
        return names;
    }

    // The order of declaration matters: `game` is built from `dir` and `accounts` from `game`, and
    // members are initialised from top to bottom.
    test::TempDir dir;
    fs::path game = dir / "game";
    fs::path accounts = game / "WTF/Account";
    Clock::time_point now = kNow;
};

TEST_F(Snapshots, HoldTheFilesAndAManifestThatNamesThem) {
    const auto taken = store().take(fooRequest());
    ASSERT_TRUE(taken.has_value()) << taken.error().text();
    // Two levels of result: the outer one holds an error or a success, the inner one is empty when
    // there was nothing to copy. Both must be checked before the snapshot is used.
    ASSERT_TRUE(taken->has_value());
    EXPECT_EQ((*taken)->id, "20261221T043012.000Z-delete-addon");
    EXPECT_TRUE((*taken)->written);
    EXPECT_EQ(ids(), std::vector<std::string>{"20261221T043012.000Z-delete-addon"});

    const fs::path folder = snapshots() / (*taken)->id;
    // Listed by a second store object, so the manifest is read back from the disk and not from
    // anything the first store remembers.
    const auto listed = store().list();
    ASSERT_EQ(listed.size(), 1u);
    const SnapshotManifest& m = listed[0].manifest;
    EXPECT_EQ(m.time, "2026-12-21T04:30:12.000Z");
    EXPECT_EQ(m.gameFolder, game.string());
    EXPECT_EQ(m.operation, SnapshotOperation::DeleteAddon);
    EXPECT_EQ(m.addons, std::vector<std::string>{"Foo"});
    ASSERT_EQ(m.files.size(), 3u);
    std::uint64_t bytes = 0;
    for (const SnapshotFile& f : m.files) {
        SCOPED_TRACE(f.path);
        const std::string original = readFile(game / f.path);
        EXPECT_EQ(readFile(folder / "files" / f.path), original);
        EXPECT_EQ(f.size, original.size());
        EXPECT_EQ(f.sha256, sha256Hex(original));
        // The copies can be read and written by their owner alone, and the snapshots folder,
        // checked below, is closed to everyone else too.
        EXPECT_EQ(test::modeOf(folder / "files" / f.path), 0600u);
        bytes += f.size;
    }
    EXPECT_EQ(listed[0].bytes, bytes);
    EXPECT_EQ(m.files[0].path, "WTF/Account/A/SavedVariables/Foo.lua");
    EXPECT_EQ(test::modeOf(snapshots()), 0700u);
    // The originals are only read.
    EXPECT_EQ(readFile(accounts / "A/SavedVariables/Foo.lua"), "Foo = { a = 1 }\n");
}

TEST_F(Snapshots, TakeFoldersWholeAndPassOverLinks) {
    writeFile(accounts / "A/SavedVariables/Bar/inner.lua", "inner");
    writeFile(dir / "outside.lua", "outside");
    fs::create_symlink(dir / "outside.lua", accounts / "A/SavedVariables/Link.lua");
    // This link leads back to the temporary folder that contains the game folder itself, so
    // following it would bring in files from outside and come round to this link again.
    fs::create_symlink(dir.path(), accounts / "A/SavedVariables/Bar/up");
    // Three kinds of path in one request: a folder to be walked, a link, and a file that was never
    // made. Neither the link nor the missing file is an error; they add nothing, which leaves
    // inner.lua as the only entry.
    const auto taken = store().take({game.string(),
                                     SnapshotOperation::DeleteAllSettings,
                                     {},
                                     {(accounts / "A/SavedVariables/Bar").string(),
                                      (accounts / "A/SavedVariables/Link.lua").string(),
                                      (accounts / "A/SavedVariables/Gone.lua").string()}});
    ASSERT_TRUE(taken.has_value()) << taken.error().text();
    const auto listed = store().list();
    ASSERT_EQ(listed.size(), 1u);
    ASSERT_EQ(listed[0].manifest.files.size(), 1u);
    EXPECT_EQ(listed[0].manifest.files[0].path, "WTF/Account/A/SavedVariables/Bar/inner.lua");
}

TEST_F(Snapshots, AStopRequestLeavesNoFolderBeingWritten) {
    requestStop(SIGINT);
    const auto taken = store().take(fooRequest());
    // Cleared before the first assertion, because a failed ASSERT returns from the test at once
    // and the request would still stand for the tests that follow.
    clearStopRequest();
    ASSERT_FALSE(taken.has_value());
    EXPECT_EQ(taken.error(), stoppedError());
    for (const std::string& name : namesIn(snapshots()))
        EXPECT_FALSE(name.starts_with(".writing-"));
    EXPECT_TRUE(ids().empty());
}

TEST_F(Snapshots, NothingToCopyMakesNoSnapshot) {
    const auto taken = store().take({game.string(), SnapshotOperation::DeleteAllSettings, {}, {}});
    ASSERT_TRUE(taken.has_value());
    // Having nothing to copy is a success with an empty inner value, and not even the snapshots
    // folder is made for it.
    EXPECT_FALSE(taken->has_value());
    EXPECT_FALSE(fs::exists(snapshots()));
}

TEST_F(Snapshots, RefuseFilesOutsideTheAccounts) {
    writeFile(game / "WTF/Config.wtf", "SET x 1");
    // The first path is in the game folder but not below WTF/Account, the second is outside the
    // game folder. Both files exist when take runs, so the refusal comes from where they lie: a
    // missing file below the accounts is passed over without an error.
    for (const fs::path& path : {game / "WTF/Config.wtf", dir / "elsewhere.lua"}) {
        SCOPED_TRACE(path.string());
        writeFile(dir / "elsewhere.lua", "x");
        const auto taken =
            store().take({game.string(), SnapshotOperation::DeleteAll, {}, {path.string()}});
        EXPECT_FALSE(taken.has_value());
    }
    EXPECT_TRUE(ids().empty());
}

TEST_F(Snapshots, TheSameFilesAgainAreNotWrittenTwice) {
    const auto first = store().take(fooRequest());
    now += hours(1);
    const auto again = store().take(fooRequest());
    ASSERT_TRUE(again.has_value() && again->has_value());
    // The repeat is answered with the id of the snapshot that already holds these files, so a
    // caller gets a usable id in both cases and learns from `written` whether a new one was made.
    EXPECT_FALSE((*again)->written);
    EXPECT_EQ((*again)->id, (*first)->id);
    EXPECT_EQ(ids().size(), 1u);

    // The new text is as long as the old one and differs in one character, so comparing sizes
    // would not be enough to notice the change.
    writeFile(accounts / "A/SavedVariables/Foo.lua", "Foo = { a = 2 }\n");
    now += hours(1);
    const auto changed = store().take(fooRequest());
    ASSERT_TRUE(changed.has_value() && changed->has_value());
    EXPECT_TRUE((*changed)->written);
    EXPECT_EQ(ids().size(), 2u);
    // The newest now holds a = 2; the first one is still there with a = 1.
    const auto listed = store().list();
    EXPECT_EQ(listed[0].id, (*changed)->id);
    EXPECT_EQ(readFile(snapshots() / listed[1].id / "files/WTF/Account/A/SavedVariables/Foo.lua"),
              "Foo = { a = 1 }\n");
}

TEST_F(Snapshots, AFailedWriteLeavesNothingBehind) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
    };
    // Each row puts a plain file where the store needs a folder, first one level above the
    // snapshots folder and then at the folder itself.
    const Case cases[] = {
        {"the data folder is a file", [&] { writeFile(dir / "data", "not a folder"); }},
        {"the snapshots folder is a file", [&] { writeFile(snapshots(), "not a folder"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears what the row before left: after the first row `data` is a file, and the second
        // row could not create anything below it.
        fs::remove_all(dir / "data");
        c.arrange();
        const auto taken = store().take(fooRequest());
        ASSERT_FALSE(taken.has_value());
        EXPECT_FALSE(taken.error().text().empty());
    }

    // A write that stops half way, as on a full disk: the file-size limit makes write fail
    // with EFBIG after 64 KiB (the third file has 200,000 bytes).
    fs::remove_all(dir / "data");
    // By default SIGXFSZ ends the process. Once it is ignored, the write past the limit returns an
    // error instead, which is the path this test wants.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    rlimit small = old;
    // Only the soft limit is lowered. The hard limit stays as it was, so the process may raise the
    // soft one again without special rights.
    small.rlim_cur = 64 * 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const auto taken = store().take(fooRequest());
    // Put back before the result is judged, or a failed assertion would leave the small limit in
    // force for the rest of the test program.
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &old), 0);
    std::signal(SIGXFSZ, SIG_DFL);
    ASSERT_FALSE(taken.has_value());
    EXPECT_NE(taken.error().text().find("File too large"), std::string::npos)
        << taken.error().text();
    // The half-written folder is gone along with the two files that had been copied whole; the
    // lock file is all that stays.
    EXPECT_EQ(namesIn(snapshots()), std::vector<std::string>{".lock"});
}

TEST_F(Snapshots, ListNewestFirstAndPassOverBrokenManifests) {
    for (int i = 0; i < 3; ++i) {
        // The contents v0, v1 and v2 differ, so none counts as a repeat, and the clock moves an
        // hour each time: the ids run from 04:30 to 06:30.
        writeFile(accounts / "A/SavedVariables/Foo.lua", "v" + std::to_string(i));
        ASSERT_TRUE(store().take(fooRequest()).has_value());
        now += hours(1);
    }
    // One folder has a manifest that breaks off after its first character, the other has no
    // manifest at all. Each should give one log line and leave the three good ones listed.
    writeFile(snapshots() / "broken/snapshot.json", "{");
    fs::create_directories(snapshots() / "empty");
    test::LogCapture log;
    const auto listed = store().list();
    ASSERT_EQ(listed.size(), 3u);
    EXPECT_EQ(listed[0].id, "20261221T063012.000Z-delete-addon");
    EXPECT_EQ(listed[2].id, "20261221T043012.000Z-delete-addon");
    const auto lines = log.messages();
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& l) { return l.find("passed over") != l.npos; }),
              2);

    EXPECT_TRUE(store().find(listed[1].id).has_value());
    // An id must be the plain name of a listed snapshot. Here ".." and "../snapshots" name folders
    // that exist, and "broken" is a folder without a readable manifest, yet none of them may be
    // found.
    for (const char* id : {"", "..", ".", "../snapshots", ".writing-1-abc", "broken", "nothing"}) {
        SCOPED_TRACE(id);
        EXPECT_FALSE(store().find(id).has_value());
    }
}

TEST_F(Snapshots, RetentionKeepsTheNewestAndTheYoungWithinTheCap) {
    struct Case {
        const char* name;
        RetentionLimits limits;
        std::vector<std::pair<int, std::size_t>> snapshots;  // age in hours, bytes; oldest first
        // Runs parallel to `snapshots`: entry i tells whether the i-th oldest survives the
        // pruning.
        std::vector<bool> kept;
    };
    // The limits are count, age and bytes. In the first row the snapshots of 0 and 1 hours are the
    // two newest, 5 hours is younger than 24 and stays, 30 is not and goes. With the cap of 240
    // the total is 350: dropping the oldest leaves 250, dropping the next leaves exactly 240,
    // which fits. Count and age do not protect a snapshot from the cap; only the newest is exempt,
    // as the 150 bytes under a cap of 100 show.
    const Case cases[] = {
        {"the newest two and the young",
         {2, hours(24), 1 << 30},
         {{24 * 40, 10}, {24 * 3, 10}, {30, 10}, {5, 10}, {1, 10}, {0, 10}},
         {false, false, false, true, true, true}},
        {"old ones among the newest stay",
         {3, hours(24), 1 << 30},
         {{24 * 40, 10}, {24 * 35, 10}, {24 * 31, 10}, {24 * 30, 10}},
         {false, true, true, true}},
        {"nothing kept by age",
         {1, hours(0), 1 << 30},
         {{2, 10}, {1, 10}, {0, 10}},
         {false, false, true}},
        {"the cap takes the oldest first",
         {50, hours(24 * 30), 240},
         {{4, 100}, {3, 10}, {2, 100}, {1, 100}, {0, 40}},
         {false, false, true, true, true}},
        {"the newest stays above the cap",
         {50, hours(24 * 30), 100},
         {{1, 50}, {0, 150}},
         {false, true}},
        {"limits of 0 keep only the newest",
         {0, hours(0), 0},
         {{2, 10}, {1, 10}, {0, 10}},
         {false, false, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(dir / "data");
        std::vector<std::string> made;
        for (std::size_t i = 0; i < c.snapshots.size(); ++i) {
            const auto [age, bytes] = c.snapshots[i];
            now = kNow - hours(age);
            // Distinct contents, so none is taken for a repeat of the one before.
            std::string content(bytes, 'x');
            content[0] = char('a' + i);
            writeFile(accounts / "A/SavedVariables/Foo.lua", content);
            // Writing prunes as well, so these limits are wide enough to remove nothing while the
            // row is built: 1000 days against an oldest age of 40.
            const auto taken = SnapshotStore((dir / "data/snapshots").string(),
                                             RetentionLimits{1000, hours(24 * 1000), 1 << 30},
                                             [this] { return now; })
                                   .take({game.string(),
                                          SnapshotOperation::DeleteAddon,
                                          {"Foo"},
                                          {(accounts / "A/SavedVariables/Foo.lua").string()}});
            ASSERT_TRUE(taken.has_value() && taken->has_value());
            made.push_back((*taken)->id);
        }
        // Ages are counted from the store's clock. The second row ends with a snapshot 30 days
        // old, so without this line the clock would still stand at that day.
        now = kNow;
        test::LogCapture log;
        store(c.limits).prune();
        std::vector<std::string> expected;
        std::size_t removed = 0;
        for (std::size_t i = 0; i < made.size(); ++i) {
            if (c.kept[i])
                expected.push_back(made[i]);
            else
                ++removed;
        }
        EXPECT_EQ(ids(), expected);
        const auto lines = log.messages();
        EXPECT_EQ(std::size_t(std::count_if(
                      lines.begin(), lines.end(),
                      [](const std::string& l) { return l.find(" removed: ") != l.npos; })),
                  removed);
    }
}

TEST_F(Snapshots, WritingPrunes) {
    const RetentionLimits one{1, hours(0), 1 << 30};
    // Nothing here calls prune: the second take must remove the first snapshot by itself, as the
    // limits keep one and protect none by age.
    ASSERT_TRUE(store(one).take(fooRequest()).has_value());
    writeFile(accounts / "A/SavedVariables/Foo.lua", "changed");
    now += hours(1);
    const auto second = store(one).take(fooRequest());
    ASSERT_TRUE(second.has_value() && second->has_value());
    EXPECT_EQ(ids(), std::vector<std::string>{(*second)->id});
}

TEST_F(Snapshots, LimitsOfZeroKeepTheSnapshotJustTaken) {
    struct Case {
        const char* name;
        RetentionLimits limits;
        std::vector<int> before;  // hours from now of snapshots already there; < 0 is ahead
        std::size_t kept;         // besides the one taken
    };
    const Case cases[] = {
        {"nothing else there", {0, hours(0), 0}, {}, 0},
        {"older ones go", {0, hours(0), 0}, {3, 2, 1}, 0},
        {"a cap of 0 bytes", {50, hours(24 * 30), 0}, {3, 2, 1}, 0},
        // A clock once set ahead left a newer one: it is the newest, and stays too.
        {"a newer one from a clock set ahead", {0, hours(0), 0}, {2, -5}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(dir / "data");
        for (std::size_t i = 0; i < c.before.size(); ++i) {
            // An age of -5 puts the clock at five hours after kNow, so that snapshot's id sorts
            // behind the one taken afterwards.
            now = kNow - hours(c.before[i]);
            writeFile(accounts / "A/SavedVariables/Foo.lua", "before " + std::to_string(i));
            ASSERT_TRUE(store().take(fooRequest()).has_value());
        }
        now = kNow;
        writeFile(accounts / "A/SavedVariables/Foo.lua", "now");
        const auto taken = store(c.limits).take(fooRequest());
        ASSERT_TRUE(taken.has_value() && taken->has_value()) << c.name;
        const std::vector<std::string> left = ids();
        // In the last row two are left: the one from ahead, because it is the newest, and the one
        // just taken, although it is not. The caller was handed its id, so it must still be found
        // and hold the new content.
        EXPECT_EQ(left.size(), c.kept + 1);
        EXPECT_EQ(std::count(left.begin(), left.end(), (*taken)->id), 1);
        ASSERT_TRUE(store().find((*taken)->id).has_value());
        EXPECT_EQ(
            readFile(snapshots() / (*taken)->id / "files/WTF/Account/A/SavedVariables/Foo.lua"),
            "now");
    }
}

// Gives the id of a process that has ended. Waiting for the child matters, since until then it
// remains as a zombie and its id still counts as in use. The child leaves through _exit so that it
// runs none of the test program's exit handlers.
pid_t endedProcess() {
    const pid_t child = fork();
    if (child == 0) _exit(0);
    int status = 0;
    ::waitpid(child, &status, 0);
    return child;
}

TEST_F(Snapshots, LeftoversOfDeadWritersGoWhateverTheirProcessIdSays) {
    ASSERT_TRUE(store().take(fooRequest()).has_value());
    const std::string ended = std::to_string(endedProcess());
    const std::string self = std::to_string(::getpid());
    struct Case {
        std::string name;
        bool live;  // a process holds its lock, as a writer does while it writes
        bool stays;
    };
    const std::vector<Case> cases = {
        {".writing-" + ended + "-abcdef", false, false},
        // A process id that lives (init, this test): still a dead writer's, not locked.
        {".writing-1-ghijkl", false, false},
        {".writing-" + self + "-mnopqr", false, false},
        {".writing-not-a-number", false, false},
        // A process id that has ended, reused or from another machine: the lock says live.
        {".writing-" + ended + "-stuvwx", true, true},
    };
    // Kept until the end of the test, because a folder counts as live only while its lock is held.
    std::vector<std::unique_ptr<test::LockHolder>> holders;
    for (const Case& c : cases) {
        writeFile(snapshots() / c.name / "files/WTF/Account/A/SavedVariables/x", "half");
        if (c.live) holders.push_back(std::make_unique<test::LockHolder>(snapshots() / c.name));
    }
    writeFile(snapshots() / ".writing-a-file", "not a folder");

    test::LogCapture log;
    // Five folders are planted and one of them is locked, so four go. The plain file with the same
    // prefix is neither removed nor counted.
    EXPECT_EQ(store().removeLeftovers(), 4u);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(fs::exists(snapshots() / c.name), c.stays);
    }
    EXPECT_TRUE(fs::exists(snapshots() / ".writing-a-file"));
    EXPECT_EQ(ids().size(), 1u);
}

TEST_F(Snapshots, LeftoversGoBeforeEachWriteEvenOneThatFails) {
    const std::string dead = ".writing-" + std::to_string(endedProcess()) + "-abcdef";
    // Small enough to be written under the limit set below, and set up before it, so only the
    // store's own write runs into it.
    writeFile(snapshots() / dead / "files/WTF/Account/A/SavedVariables/x", std::string(4096, 'x'));
    // The write fails for lack of room, as on a disk that the leftovers filled.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    rlimit small = old;
    small.rlim_cur = 64 * 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const auto taken = store().take(fooRequest());
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &old), 0);
    std::signal(SIGXFSZ, SIG_DFL);
    EXPECT_FALSE(taken.has_value());
    // Neither the dead writer's folder nor the new half-written one is left, so the clean-up must
    // have run although the take failed.
    EXPECT_EQ(namesIn(snapshots()), std::vector<std::string>{".lock"});
}

std::size_t writingFolders(const fs::path& folder) {
    const auto names = namesIn(folder);
    return std::size_t(std::count_if(names.begin(), names.end(), [](const std::string& n) {
        return n.starts_with(".writing-");
    }));
}

// The files a dead writer's folder holds, and whether its manifest was begun.
std::pair<std::size_t, bool> leftoverContent(const fs::path& snapshots) {
    // Looks at the first such folder it meets, which is enough because the caller has just checked
    // that there is exactly one. Without any it gives no files and no manifest.
    for (const auto& e : fs::directory_iterator(snapshots)) {
        if (!e.path().filename().string().starts_with(".writing-")) continue;
        std::size_t files = 0;
        std::error_code ec;
        for (const auto& f : fs::recursive_directory_iterator(e.path() / "files", ec))
            if (f.is_regular_file()) ++files;
        return {files, fs::exists(e.path() / "snapshot.json")};
    }
    return {0, false};
}

// Real writers killed at moments spread over a snapshot: within each of its files (sizes
// 100 to 1,000 bytes, in the order they are written) and within the manifest, which the
// long add-on names make larger than any file. Each writer first removes what the one
// killed before it left, so one folder is left at any time, never one per kill; the
// clean-up at start removes that one too, and no half snapshot is ever listed.
TEST_F(Snapshots, KilledWritersLeaveNothingAfterTheNextCleanUp) {
    constexpr int kFiles = 10;
    SnapshotRequest request{game.string(), SnapshotOperation::Update, {}, {}};
    for (int i = 0; i < kFiles; ++i) {
        const fs::path file = accounts / ("A/SavedVariables/Addon" + std::to_string(i) + ".lua");
        writeFile(file, std::string(std::size_t(100 * (i + 1)), char('a' + i)));
        request.paths.push_back(file.string());
    }
    for (int i = 0; i < 40; ++i) request.addons.push_back(std::string(100, char('A' + i % 26)));
    fs::create_directories(snapshots());

    struct Moment {
        std::uint64_t limit;
        std::size_t files;  // in the killed writer's folder, the last one partly written
        bool manifest;
    };
    // The limit holds for each file by itself, not for their sum. File i has 100 * (i + 1) bytes,
    // so a limit of 350 lets 100, 200 and 300 through and breaks the fourth file of 400: four
    // files, no manifest. This needs the files to be copied in the order of the request, smallest
    // first.
    std::vector<Moment> moments;
    for (int i = 0; i < kFiles; ++i)
        moments.push_back({std::uint64_t(100 * i + 50), std::size_t(i + 1), false});
    moments.push_back(
        {1500, std::size_t(kFiles), true});  // every file whole, the manifest (about 5 KB) not
    for (const Moment& m : moments) {
        SCOPED_TRACE(m.limit);
        EXPECT_TRUE(test::killedAtFileSize(m.limit, [&] { (void)store().take(request); }));
        EXPECT_EQ(writingFolders(snapshots()), 1u);
        EXPECT_EQ(leftoverContent(snapshots()), std::make_pair(m.files, m.manifest));
        EXPECT_TRUE(store().list().empty());
    }

    EXPECT_EQ(store().removeLeftovers(), 1u);
    EXPECT_EQ(writingFolders(snapshots()), 0u);
    const auto taken = store().take(request);
    ASSERT_TRUE(taken.has_value() && taken->has_value());
    EXPECT_EQ(store().list().size(), 1u);
    EXPECT_EQ(writingFolders(snapshots()), 0u);
}

TEST_F(Snapshots, WritersAtOnceEachGetAWholeSnapshot) {
    constexpr int kWriters = 8;
    for (int i = 0; i < kWriters; ++i)
        writeFile(accounts / ("A/SavedVariables/Addon" + std::to_string(i) + ".lua"),
                  std::string(5000, char('a' + i)));
    std::vector<std::thread> writers;
    // Sized before the threads start, so each one writes to its own slot and no lock is needed.
    // The fixture's clock is only read meanwhile.
    std::vector<std::string> taken(kWriters);
    for (int i = 0; i < kWriters; ++i) {
        writers.emplace_back([&, i] {
            const std::string name = "Addon" + std::to_string(i);
            const auto t =
                store().take({game.string(),
                              SnapshotOperation::Update,
                              {name},
                              {(accounts / ("A/SavedVariables/" + name + ".lua")).string()}});
            if (t && *t) taken[std::size_t(i)] = (*t)->id;
        });
    }
    for (std::thread& t : writers) t.join();
    std::sort(taken.begin(), taken.end());
    // All writers see the same time and operation, so their ids must differ in some other way.
    // std::unique needs the sorted order to find equal ones. A take that failed leaves its slot
    // empty, which shows in the counts that follow.
    EXPECT_EQ(std::unique(taken.begin(), taken.end()) - taken.begin(), kWriters);
    EXPECT_EQ(ids().size(), std::size_t(kWriters));
    EXPECT_EQ(store().list().size(), std::size_t(kWriters));
}

}  // namespace
}  // namespace veltro
