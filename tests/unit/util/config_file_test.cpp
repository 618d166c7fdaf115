/*
 * Tests the JSON configuration file: where it lies, what loading accepts, and how a save replaces
 * it without losing the old content. ConfigHolder keeps the record in memory and gets its path
 * from a callback, while readConfigFile and writeConfigFile are also tested directly. A save makes
 * its system calls through a table of function pointers, so a test can replace one step with a
 * failing one. Failures are observed in the captured log lines and in what is left on disk.
 */
#include "util/config_file.h"

#include <gtest/gtest.h>

#include "log_capture.h"

#include <cerrno>
#include <cstdlib>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "saved_env.h"
#include "temp_dir.h"
#include "util/logger.h"

namespace veltro {
namespace {

namespace fs = std::filesystem;

using test::LogCapture;

std::size_t entriesIn(const fs::path& folder) {
    // A default-constructed directory_iterator is the end, so the distance is the number of
    // entries. "." and ".." are not among them, so a folder with just the configuration file gives
    // 1.
    return static_cast<std::size_t>(
        std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

class HomeVariable : public ::testing::Test {
  private:
    // The test sets and unsets HOME; the run's own value comes back afterwards.
    test::SavedEnv m_saved{"HOME"};
};

TEST_F(HomeVariable, FileIsInTheHomeFolder) {
    setenv("HOME", "/home/player", 1);
    EXPECT_EQ(localConfigPath(), fs::path("/home/player/ferrule_config"));
    // An empty HOME counts as an unset one: the path becomes relative to the working directory,
    // not "/ferrule_config".
    setenv("HOME", "", 1);
    EXPECT_EQ(localConfigPath(), fs::path("ferrule_config"));
    unsetenv("HOME");
    EXPECT_EQ(localConfigPath(), fs::path("ferrule_config"));
}

TEST(ConfigFile, FirstStartReadsNothingAndTheFirstSaveWritesAllKeys) {
    test::TempDir dir;
    const fs::path path = dir / "ferrule_config";
    ConfigHolder config([&] { return path; });
    LogCapture log;
    config.loadLocalConfig();
    // A missing file is the normal state at a first start, so the defaults stay and nothing is
    // logged.
    EXPECT_EQ(config.get(), Config{});
    EXPECT_EQ(log.lines().size(), 0u);

    config.saveLocalConfig();
    EXPECT_EQ(test::readFile(path),
              R"({"user_name":"","token":"","local_exe_path":"","server":""})");
    EXPECT_EQ(test::modeOf(path), 0600u);
    // A second entry would be a temporary file that the save had left behind.
    EXPECT_EQ(entriesIn(dir.path()), 1u);
}

TEST(ConfigFile, RoundTripKeepsEveryField) {
    test::TempDir dir;
    const fs::path path = dir / "ferrule_config";
    ConfigHolder config([&] { return path; });
    const Config record{"<玩家>&", "secret-token", "/Applications/World of Warcraft/wow.app",
                        "s1\n"};
    config.updateAndSave([&](Config& c) { c = record; });
    EXPECT_EQ(test::readFile(path),
              R"({"user_name":"\u003c玩家\u003e\u0026","token":"secret-token",)"
              R"("local_exe_path":"/Applications/World of Warcraft/wow.app","server":"s1\n"})");

    LogCapture log;
    ConfigHolder again([&] { return path; });
    again.loadLocalConfig();
    EXPECT_EQ(again.get(), record);
    // A successful load logs the path alone, so none of the record's values, the token included,
    // appear in the log.
    EXPECT_EQ(log.lines(), std::vector<std::string>{"info " + path.string()});
}

TEST(ConfigFile, ReadingRulesOnRealFiles) {
    struct Case {
        const char* name;
        std::string text;
        Config result;
    };
    // A field of the wrong type is skipped while the others still load: the user name 7 leaves
    // that field empty and keeps t, p and s. Keys match whatever their letter case. Empty text and
    // text that is not JSON leave the default record.
    const Case cases[] = {
        {"number user name",
         R"({"user_name":7,"token":"t","local_exe_path":"p","server":"s"})",
         {"", "t", "p", "s"}},
        {"capital key", R"({"USER_NAME":"u"})", {"u", "", "", ""}},
        {"empty file", "", {}},
        {"not JSON", "user_name=u", {}},
        {"trailing line end", "{\"server\":\"s\"}\n", {"", "", "", "s"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        test::writeFile(dir / "ferrule_config", c.text);
        Config config;
        readConfigFile(dir / "ferrule_config", config);
        EXPECT_EQ(config, c.result);
    }
}

TEST(ConfigFile, APathThatCannotBeReadLeavesTheEmptyConfiguration) {
    test::TempDir dir;
    const fs::path path = dir / "ferrule_config";
    // A folder can be opened for reading but not read, so the failure comes from the read step and
    // the log line says "read" with the text for EISDIR.
    fs::create_directory(path);
    ConfigHolder config([&] { return path; });
    LogCapture log;
    config.loadLocalConfig();
    EXPECT_EQ(config.get(), Config{});
    EXPECT_EQ(log.lines(),
              std::vector<std::string>{"info read " + path.string() + ": Is a directory"});
}

TEST(ConfigFile, SaveLogLineNeverCarriesTheToken) {
    test::TempDir dir;
    LogCapture log;
    writeConfigFile(dir / "ferrule_config", Config{"u", "tok-123", "p", "s"});
    EXPECT_EQ(
        log.lines(),
        std::vector<std::string>{
            R"(info saveLocalConfig {"user_name":"u","token":"","local_exe_path":"p","server":"s"})"});
    // The token may be blanked only in what is logged; the file must still receive it, or the next
    // start would load an empty one.
    EXPECT_NE(test::readFile(dir / "ferrule_config").find("tok-123"), std::string::npos);
}

TEST(ConfigFile, SaveTightensAWiderMode) {
    test::TempDir dir;
    const fs::path path = dir / "ferrule_config";
    test::writeFile(path, "{}");
    // The mode is set explicitly because that of a new file depends on the umask. 0644 would let
    // other users read the token, so the save has to narrow it.
    fs::permissions(path, fs::perms(0644));
    writeConfigFile(path, Config{"u", "t", "", ""});
    EXPECT_EQ(test::modeOf(path), 0600u);
}

TEST(ConfigFile, FolderThatCannotHoldTheFileIsLogged) {
    test::TempDir dir;
    // The parent folder does not exist, and the save does not create it.
    const fs::path path = dir / "missing" / "ferrule_config";
    LogCapture log;
    writeConfigFile(path, Config{});
    const auto lines = log.lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "info create " + path.string() + ".XXXXXX: No such file or directory");
    EXPECT_EQ(
        lines[1],
        R"(info saveLocalConfig {"user_name":"","token":"","local_exe_path":"","server":""})");
    EXPECT_FALSE(fs::exists(path));
}

// Seams: each makes one step of the save fail the way a full disk or a crash would.
ssize_t halfThenFull(int fd, const void* data, std::size_t size) {
    // The flag survives between calls and flips on each one: the first call writes half, the
    // second fails with ENOSPC. A save therefore sees a short write, tries to write the rest and
    // meets the full disk. After that pair the flag is back at its start, ready for another save
    // on this thread.
    static thread_local bool wrote = false;
    wrote = !wrote;
    if (!wrote) {
        errno = ENOSPC;
        return -1;
    }
    return ::write(fd, data, size / 2);
}
int failingFsync(int) {
    errno = EIO;
    return -1;
}
int failingRename(const char*, const char*) {
    errno = EXDEV;
    return -1;
}

TEST(ConfigFile, AnInterruptedSaveLeavesTheOldFile) {
    struct Case {
        const char* name;
        ConfigFileCalls calls;
        std::string logged;
    };
    // A save creates a temporary file, writes it, flushes it and renames it over the old one. Each
    // row replaces one of these calls and keeps the others real, so the save gets exactly as far
    // as the named step. The old file must survive every row, since only the rename touches it.
    const Case cases[] = {
        {"disk full in the middle",
         {kSystemConfigFileCalls.createTemporary, halfThenFull, kSystemConfigFileCalls.fsync,
          kSystemConfigFileCalls.rename},
         "info write "},
        {"flush fails",
         {kSystemConfigFileCalls.createTemporary, kSystemConfigFileCalls.write, failingFsync,
          kSystemConfigFileCalls.rename},
         "info flush "},
        {"rename fails",
         {kSystemConfigFileCalls.createTemporary, kSystemConfigFileCalls.write,
          kSystemConfigFileCalls.fsync, failingRename},
         "info rename "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        const fs::path path = dir / "ferrule_config";
        const std::string old =
            R"({"user_name":"old","token":"t","local_exe_path":"p","server":"s"})";
        test::writeFile(path, old);
        LogCapture log;
        // Every field differs from the old record, so even a partly replaced file would fail the
        // comparison below.
        writeConfigFile(
            path, Config{"a much longer new user name", "new token", "new path", "new server"},
            c.calls);
        EXPECT_EQ(test::readFile(path), old);
        EXPECT_EQ(entriesIn(dir.path()), 1u);  // no temporary file left behind
        const auto lines = log.lines();
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_TRUE(lines[1].starts_with(c.logged)) << lines[1];
    }
}

// As in a folder that we may not write to; tests run as root, which no mode bit stops.
int deniedTemporary(char*) {
    errno = EACCES;
    return -1;
}
// Only the creation of the temporary file fails; writing, flushing and renaming stay real, so the
// fallback works on an actual file.
const ConfigFileCalls kFolderNotWritable = {deniedTemporary, kSystemConfigFileCalls.write,
                                            kSystemConfigFileCalls.fsync,
                                            kSystemConfigFileCalls.rename};

TEST(ConfigFile, AFolderThatCannotTakeATemporaryFileStillSavesIntoAWritableFile) {
    test::TempDir dir;
    const fs::path path = dir / "ferrule_config";
    test::writeFile(path, R"({"user_name":"a much longer old user name","token":"old"})");
    fs::permissions(path, fs::perms(0644));
    LogCapture log;
    // When no temporary file can be made, the save rewrites the existing file in place and also
    // narrows its mode to 0600. Since this succeeds, the log holds just the usual save line and
    // not the failed creation.
    writeConfigFile(path, Config{"u", "t", "p", "s"}, kFolderNotWritable);
    EXPECT_EQ(test::readFile(path),
              R"({"user_name":"u","token":"t","local_exe_path":"p","server":"s"})");
    EXPECT_EQ(test::modeOf(path), 0600u);
    EXPECT_EQ(entriesIn(dir.path()), 1u);
    EXPECT_EQ(
        log.lines(),
        std::vector<std::string>{
            R"(info saveLocalConfig {"user_name":"u","token":"","local_exe_path":"p","server":"s"})"});
}

TEST(ConfigFile, AFolderThatCannotTakeATemporaryFileAndNoWritableFileIsLogged) {
    struct Case {
        const char* name;
        bool link;  // the path is a link to a file elsewhere, else missing
        std::string reason;
    };
    // The fallback neither creates a missing file nor follows a link, and the logged reason tells
    // the two apart: the text for ENOENT when nothing is there, the text for ELOOP when the path
    // is a link.
    const Case cases[] = {
        {"no file", false, "No such file or directory"},
        {"a link is not followed", true, "Too many levels of symbolic links"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        const fs::path path = dir / "ferrule_config";
        const fs::path target = dir / "elsewhere";
        test::writeFile(target, "{}");
        // The target is an ordinary writable file, so a save that followed the link would replace
        // its "{}", which is compared afterwards.
        if (c.link) fs::create_symlink(target, path);
        LogCapture log;
        writeConfigFile(path, Config{}, kFolderNotWritable);
        EXPECT_EQ(
            log.lines(),
            (std::vector<std::string>{
                R"(info saveLocalConfig {"user_name":"","token":"","local_exe_path":"","server":""})",
                "info create " + path.string() + ".XXXXXX: Permission denied",
                "info open " + path.string() + ": " + c.reason}));
        EXPECT_EQ(test::readFile(target), "{}");
        // symlink_status looks at the link itself. The check thus covers both rows: the link is
        // still there, and no file has appeared where there was none.
        EXPECT_EQ(fs::exists(fs::symlink_status(path)), c.link);
    }
}

TEST(ConfigFile, LoadingRemovesTheLeftoversOfInterruptedSaves) {
    struct Case {
        const char* name;
        const char* entry;
        bool folder;
        bool removed;
    };
    // A leftover is the configuration file's own name, a dot and exactly six letters or digits,
    // the form mkstemp gives. The match looks at the form alone: "backup" has six letters and is
    // removed, "bak" has three and stays, and "aZ-9xY" stays because of its hyphen. A folder is
    // kept even when its name fits.
    const Case cases[] = {
        {"a save's temporary file", "ferrule_config.aZ09xY", false, true},
        {"another one", "ferrule_config.QQQQQQ", false, true},
        {"five characters", "ferrule_config.aZ09x", false, false},
        {"seven characters", "ferrule_config.aZ09xYz", false, false},
        {"not a letter or digit", "ferrule_config.aZ-9xY", false, false},
        {"six letters, whatever they spell", "ferrule_config.backup", false, true},
        {"a shorter suffix", "ferrule_config.bak", false, false},
        {"another file's temporary", "other_config.aZ09xY", false, false},
        {"no dot", "ferrule_configXaZ09xY", false, false},
        {"a folder of that name", "ferrule_config.folder", true, false},
    };
    test::TempDir dir;
    const fs::path path = dir / "ferrule_config";
    test::writeFile(path, R"({"user_name":"u"})");
    for (const auto& c : cases) {
        if (c.folder) {
            fs::create_directory(dir / c.entry);
        } else {
            test::writeFile(dir / c.entry, R"({"token":"leaked"})");
        }
    }
    ConfigHolder config([&] { return path; });
    LogCapture log;
    config.loadLocalConfig();
    // The files beside it hold the token "leaked", so an empty token shows that loading read the
    // real file and took nothing from a leftover.
    EXPECT_EQ(config.get(), (Config{"u", "", "", ""}));
    EXPECT_EQ(log.lines(), std::vector<std::string>{"info " + path.string()});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(fs::exists(dir / c.entry), !c.removed);
    }
    EXPECT_TRUE(fs::exists(path));
}

TEST(ConfigFile, ConcurrentChangesAndSavesStayConsistent) {
    test::TempDir dir;
    const fs::path path = dir / "ferrule_config";
    ConfigHolder config([&] { return path; });
    LogCapture log;  // keeps the saves' lines off standard error
    std::promise<void> go;
    // A shared_future lets all four threads wait for one signal, so that they start close together
    // and their saves are likely to overlap.
    std::shared_future<void> start = go.get_future().share();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            start.wait();
            for (int i = 0; i < 25; ++i) {
                // Both fields get the same thread number in one change. Cutting "user" and "token"
                // off at the end must therefore leave equal digits, such as 2 from "user2" and
                // "token2"; a mix of two threads' changes would not.
                config.updateAndSave([&](Config& c) {
                    c.UserName = "user" + std::to_string(t);
                    c.Token = "token" + std::to_string(t);
                });
                config.update([&](Config& c) { c.Server = "server" + std::to_string(t); });
            }
        });
    }
    go.set_value();
    for (auto& thread : threads) thread.join();
    // update changes only the record in memory, so the last server value may not be on disk yet.
    // This save, made after all threads have ended, brings the file level with memory before it is
    // read again.
    config.saveLocalConfig();

    ConfigHolder reread([&] { return path; });
    reread.loadLocalConfig();
    const Config last = reread.get();
    EXPECT_EQ(last, config.get());
    // Name and token always come from the same change.
    EXPECT_EQ(last.UserName.substr(4), last.Token.substr(5));
    EXPECT_EQ(entriesIn(dir.path()), 1u);
}

}  // namespace
}  // namespace veltro
