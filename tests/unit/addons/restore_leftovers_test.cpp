#include "addons/restore_leftovers.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "addons/snapshot_restore.h"
#include "temp_dir.h"
#include "writer_processes.h"

namespace veltro {
namespace {

namespace fs = std::filesystem;
using test::readFile;
using test::writeFile;

TEST(RestoreTemporaries, OnlyOurNamesAreOurs) {
    struct Case {
        std::string name;
        bool ours;
    };
    const Case cases[] = {
        {restoreTemporaryName(), true},
        {".veltro-restore-12-3-456789", true},
        {".veltro-restore-12-3", false},
        {".veltro-restore-12-3-", false},
        {".veltro-restore-12-3-4x", false},
        {".veltro-restore-a-3-4", false},
        {".veltro-restore--3-4", false},
        {"veltro-restore-12-3-4", false},
        {"Foo.lua", false},
        {".veltro-restore-12-3-4/x", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(isRestoreTemporaryName(c.name), c.ours);
    }
}

// What a SavedVariables folder holds: each name with its kind.
std::vector<std::string> entries(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(RestoreTemporaries, OnlyDeadRestoresRegularFilesGo) {
    test::TempDir dir;
    const fs::path game = dir / "game";
    const fs::path account = game / "WTF/Account/A/SavedVariables";
    const fs::path character = game / "WTF/Account/A/Realm/Char/SavedVariables";
    writeFile(account / "Foo.lua", "settings");
    writeFile(account / ".veltro-restore-1-1-1", "dead");
    writeFile(character / ".veltro-restore-2-2-2", "dead");
    writeFile(account / ".veltro-restore-3-3-3", "live");
    writeFile(account / ".veltro-restore-4-4", "not our name");
    writeFile(dir / "elsewhere", "elsewhere");
    fs::create_symlink(dir / "elsewhere", account / ".veltro-restore-5-5-5");
    fs::create_directories(account / ".veltro-restore-6-6-6");
    ASSERT_EQ(::mkfifo((account / ".veltro-restore-7-7-7").c_str(), 0600), 0);
    // Below the accounts but not a SavedVariables folder: not where a restore writes.
    writeFile(game / "WTF/Account/A/.veltro-restore-8-8-8", "elsewhere");
    const test::LockHolder live(account / ".veltro-restore-3-3-3");

    EXPECT_EQ(removeRestoreLeftovers(game.string()), 2u);
    EXPECT_EQ(entries(account),
              (std::vector<std::string>{".veltro-restore-3-3-3", ".veltro-restore-4-4",
                                        ".veltro-restore-5-5-5", ".veltro-restore-6-6-6",
                                        ".veltro-restore-7-7-7", "Foo.lua"}));
    EXPECT_TRUE(entries(character).empty());
    EXPECT_EQ(readFile(dir / "elsewhere"), "elsewhere");
    EXPECT_TRUE(fs::exists(game / "WTF/Account/A/.veltro-restore-8-8-8"));
}

std::size_t temporariesBelow(const fs::path& folder) {
    std::size_t count = 0;
    for (const auto& e : fs::recursive_directory_iterator(folder))
        if (isRestoreTemporaryName(e.path().filename().string())) ++count;
    return count;
}

// Real restores killed at moments spread over their writes: within each file (sizes 100 to
// 800 bytes, in the order they are written, in three folders). Each restore first removes
// what the one killed before it left in the folders it writes to, so one temporary is left
// at any time, never one per kill; the clean-up at start removes that one too.
TEST(RestoreTemporaries, KilledRestoresLeaveNothingAfterTheNextCleanUp) {
    test::TempDir dir;
    const fs::path game = dir / "game";
    const std::vector<std::string> folders = {"WTF/Account/A/Realm/Char/SavedVariables",
                                              "WTF/Account/A/SavedVariables",
                                              "WTF/Account/B/SavedVariables"};
    std::vector<fs::path> files;
    std::vector<std::string> paths;
    for (std::size_t i = 0; i < 8; ++i) {
        // Named so that byte order, the order of writing, is the order of sizes.
        files.push_back(game / folders[i * folders.size() / 8] /
                        ("Addon" + std::to_string(i) + ".lua"));
        writeFile(files.back(), std::string(100 * (i + 1), char('a' + i)));
        paths.push_back(files.back().string());
    }
    SnapshotStore store((dir / "snapshots").string());
    const auto taken = store.take({game.string(), SnapshotOperation::DeleteAllSettings, {}, paths});
    ASSERT_TRUE(taken.has_value() && taken->has_value());
    const std::string id = (*taken)->id;

    for (std::size_t k = 0; k < files.size(); ++k) {
        SCOPED_TRACE(k);
        for (const fs::path& f : files) fs::remove(f);
        EXPECT_TRUE(test::killedAtFileSize(100 * k + 50, [&] {
            auto plan = planRestore(store, id, game.string());
            if (plan) (void)applyRestore(store, *plan, false);
        }));
        EXPECT_EQ(temporariesBelow(game), 1u);
        // The files before the one it died in are back, whole.
        for (std::size_t i = 0; i < k; ++i) EXPECT_EQ(fs::file_size(files[i]), 100 * (i + 1));
        EXPECT_FALSE(fs::exists(files[k]));
    }
    EXPECT_EQ(removeRestoreLeftovers(game.string()), 1u);
    EXPECT_EQ(temporariesBelow(game), 0u);

    for (const fs::path& f : files) fs::remove(f);
    const auto plan = planRestore(store, id, game.string());
    ASSERT_TRUE(plan.has_value()) << plan.error().text();
    const auto result = applyRestore(store, *plan, false);
    ASSERT_TRUE(result.has_value()) << result.error().text();
    EXPECT_EQ(result->restored, files.size());
    EXPECT_EQ(temporariesBelow(game), 0u);
}

}  // namespace
}  // namespace veltro
