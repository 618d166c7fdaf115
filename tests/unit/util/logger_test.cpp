/*
 * Checks what the logger writes to standard error, what it hands to a sink and how a fatal message
 * ends the process. Output is caught by pointing the standard error descriptor at a file for the
 * length of one call and reading that file afterwards. The sink is shared by the whole process, so
 * the test that sets one also clears it.
 */
#include "util/logger.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <regex>

#include "temp_dir.h"

namespace veltro {
namespace {

// Runs `body` with standard error sent to a file and returns what was written.
template <typename Body>
std::string captureStderr(Body body) {
    test::TempDir dir;
    const std::string path = (dir / "stderr").string();
    const int file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // After dup2 this duplicate is the only way back to the real standard error.
    const int saved = ::dup(STDERR_FILENO);
    ::dup2(file, STDERR_FILENO);
    body();
    ::dup2(saved, STDERR_FILENO);
    ::close(saved);
    ::close(file);
    return test::readFile(path);
}

TEST(Logger, OneLineWithTimeLevelAndMessage) {
    const std::string out = captureStderr([] {
        log::info("加载用户中....");
        log::error("download url:{},saved path:{}", "http://x/a.zip", "/tmp/a.zip");
    });
    // regex_match must cover the whole output, so an extra line or a missing final line feed
    // fails. The line breaks inside the raw string are part of the pattern.
    const std::regex line(
        R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} \[info\] 加载用户中\.\.\.\.
\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} \[error\] download url:http://x/a\.zip,saved path:/tmp/a\.zip
)");
    EXPECT_TRUE(std::regex_match(out, line)) << out;
}

TEST(Logger, AMessageWithLineBreaksStaysOneLine) {
    const std::string out =
        captureStderr([] { log::error("分类\n2026-12-21 00:00:00.000 [fatal] forged\r"); });
    const std::regex line(
        R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} \[error\] 分类\\n2026-12-21 00:00:00\.000 \[fatal\] forged\\r
)");
    EXPECT_TRUE(std::regex_match(out, line)) << out;
}

TEST(Logger, SinkReplacesStandardErrorUntilCleared) {
    std::vector<std::pair<log::Level, std::string>> seen;
    log::setSink([&](log::Level level, std::string_view m) { seen.emplace_back(level, m); });
    const std::string out = captureStderr([] { log::error("caught"); });
    // Cleared before the checks: a failing ASSERT returns at once, and the sink would then keep a
    // reference to the dead vector.
    log::setSink({});
    EXPECT_EQ(out, "");
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].first, log::Level::Error);
    EXPECT_EQ(seen[0].second, "caught");
}

TEST(LoggerDeathTest, FatalEndsTheProcessWithStatusOne) {
    // The call runs in a child process; the pattern need only match part of its standard error.
    EXPECT_EXIT(log::fatal("get root element failed: none"), ::testing::ExitedWithCode(1),
                R"(\[fatal\] get root element failed: none)");
}

}  // namespace
}  // namespace veltro
