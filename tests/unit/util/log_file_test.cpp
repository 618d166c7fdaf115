/*
 * Checks the log file from its location to its content: where the path comes from, how files
 * rotate by size, which access modes they get, and how the logger copies lines into the file
 * beside standard error. The rotation tests compare file contents byte for byte, so a line split
 * between two files would show. The path and logger tests change the environment and standard
 * error of the whole process.
 */
#include "util/log_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "saved_env.h"
#include "temp_dir.h"
#include "util/logger.h"

namespace veltro {
namespace {

namespace fs = std::filesystem;

// The files of the log's folder with their contents, by name.
std::vector<std::pair<std::string, std::string>> filesIn(const fs::path& folder) {
    std::vector<std::pair<std::string, std::string>> files;
    for (const auto& entry : fs::directory_iterator(folder))
        files.emplace_back(entry.path().filename().string(), test::readFile(entry.path()));
    // A directory iterator gives entries in no fixed order, so they are sorted to be comparable
    // with the expected lists.
    std::ranges::sort(files);
    return files;
}

TEST(RotatingLogFile, RotatesWholeLinesAndKeepsTheNewestOlderFiles) {
    using Files = std::vector<std::pair<std::string, std::string>>;
    struct Case {
        const char* name;
        std::vector<std::string> lines;
        Files files;
    };
    // Limit 10 bytes, 2 older files kept.
    const Case cases[] = {
        {"lines that fit stay in one file", {"aaaa\n", "bbbb\n"}, {{"v.log", "aaaa\nbbbb\n"}}},
        {"a line beyond the limit starts a new file",
         {"aaaa\n", "bbbb\n", "cc\n"},
         {{"v.log", "cc\n"}, {"v.log.1", "aaaa\nbbbb\n"}}},
        {"the oldest beyond the kept number goes",
         {"aaaaaaaa\n", "bbbbbbbb\n", "cccccccc\n", "dddddddd\n"},
         {{"v.log", "dddddddd\n"}, {"v.log.1", "cccccccc\n"}, {"v.log.2", "bbbbbbbb\n"}}},
        {"a line longer than the limit is written whole",
         {"a\n", "0123456789abcdef\n", "b\n"},
         {{"v.log", "b\n"}, {"v.log.1", "0123456789abcdef\n"}, {"v.log.2", "a\n"}}},
    };
    // A file may be filled exactly to the limit: two lines of 5 bytes make 10 and stay together,
    // and a third of 3 bytes would make 13 and starts a new file. The 17-byte line gets a file to
    // itself, since no rotation could make it fit.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        const fs::path folder = dir / "state" / "veltro";
        auto file = log::RotatingLogFile::open((folder / "v.log").string(), {10, 2});
        ASSERT_TRUE(file.has_value()) << file.error().text();
        for (const auto& line : c.lines) file->write(line);
        // Compares the whole folder, so a leftover v.log.3 would fail the test too.
        EXPECT_EQ(filesIn(folder), c.files);
    }
}

TEST(RotatingLogFile, AppendsToWhatIsThereAndCountsIt) {
    test::TempDir dir;
    const fs::path path = dir / "v.log";
    test::writeFile(path, "earlier run\n");
    // The 12 bytes already there count towards the limit of 20. "next" brings them to 17; "third"
    // would make 23, so the file is rotated first.
    auto file = log::RotatingLogFile::open(path.string(), {20, 3});
    ASSERT_TRUE(file.has_value());
    file->write("next\n");
    file->write("third\n");
    EXPECT_EQ(test::readFile(path), "third\n");
    EXPECT_EQ(test::readFile(dir / "v.log.1"), "earlier run\nnext\n");
}

TEST(RotatingLogFile, IsThePlayersOwn) {
    test::TempDir dir;
    const fs::path path = dir / "new" / "v.log";
    ASSERT_TRUE(log::RotatingLogFile::open(path.string()).has_value());
    // Neither the group nor others may read the log, and the folder made for it is closed to them
    // as well.
    EXPECT_EQ(test::modeOf(path), 0600u);
    EXPECT_EQ(test::modeOf(path.parent_path()), 0700u);
}

TEST(RotatingLogFile, AFolderThatCannotBeMadeIsAnError) {
    test::TempDir dir;
    // A regular file stands where the folder would have to be, so creating the folder fails.
    test::writeFile(dir / "file", "");
    const auto file = log::RotatingLogFile::open((dir / "file" / "v.log").string());
    ASSERT_FALSE(file.has_value());
    // rfind with position 0 tests for a prefix: the message must begin with the path, while the
    // system's reason after it is left open.
    EXPECT_EQ(file.error().text().rfind("open " + (dir / "file" / "v.log").string() + ": ", 0), 0u)
        << file.error().text();
}

TEST(LogFilePath, FollowsTheStateFolder) {
    test::SavedEnv home("HOME");
    test::SavedEnv state("XDG_STATE_HOME");
    struct Case {
        const char* name;
        const char* home;
        const char* state;  // nullptr: unset
        std::string path;
    };
    const Case cases[] = {
#ifdef __APPLE__
        {"the user's Logs folder", "/Users/p", "/s", "/Users/p/Library/Logs/Veltro/veltro.log"},
#else
        {"the state folder", "/home/p", "/s", "/s/veltro/veltro.log"},
        {"its default below the home folder", "/home/p", nullptr,
         "/home/p/.local/state/veltro/veltro.log"},
        {"a relative state folder is ignored", "/home/p", "rel",
         "/home/p/.local/state/veltro/veltro.log"},
        {"no home and no state folder: none", "", nullptr, ""},
#endif
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        setenv("HOME", c.home, 1);
        // A null state removes the variable, so that a value set by the previous case or by the
        // caller cannot leak in.
        if (c.state)
            setenv("XDG_STATE_HOME", c.state, 1);
        else
            unsetenv("XDG_STATE_HOME");
        EXPECT_EQ(log::logFilePath(), c.path);
    }
}

TEST(Logger, WritesEachLineToTheFileAsToStandardError) {
    test::TempDir dir;
    const fs::path path = dir / "veltro.log";
    const std::string errPath = (dir / "stderr").string();
    const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // Keeps a second descriptor to the real standard error, so that it can be put back after the
    // redirection.
    const int saved = ::dup(STDERR_FILENO);
    ::dup2(err, STDERR_FILENO);
    ASSERT_TRUE(log::alsoWriteToFile(path.string()).has_value());
    log::info("加载用户中....");
    log::error("two\nlines");
    // From here on lines go to standard error alone, which the next line and the last two checks
    // confirm.
    log::stopWritingFile();
    log::info("standard error alone");
    ::dup2(saved, STDERR_FILENO);
    ::close(saved);
    ::close(err);
    const std::string both = test::readFile(errPath);
    const std::string file = test::readFile(path);
    // The file must equal the beginning of the standard error output, byte for byte, because both
    // received the same first two lines.
    EXPECT_EQ(both.substr(0, file.size()), file);
    // Two messages give two lines, although one contains a line break: it is written as a
    // backslash and an "n", so an entry never spreads over several lines.
    EXPECT_EQ(std::ranges::count(file, '\n'), 2);
    EXPECT_NE(file.find("[info] 加载用户中....\n"), std::string::npos) << file;
    EXPECT_NE(file.find("[error] two\\nlines\n"), std::string::npos) << file;
    EXPECT_EQ(file.find("standard error alone"), std::string::npos);
    EXPECT_NE(both.find("standard error alone"), std::string::npos);
}

}  // namespace
}  // namespace veltro
