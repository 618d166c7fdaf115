/*
 * Drives writeAll with fake write calls that are short, interrupted, stuck or failing, then checks
 * its result, the number of attempts, and either the file's content or errno. A second test leaves
 * the write call out and so uses the default one. The fakes share a counter that has to be reset
 * before each case.
 */
#include "util/write_all.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "temp_dir.h"

namespace veltro {
namespace {

// Seams: each stands for one way the system answers a write. `calls` counts the attempts.
thread_local int calls = 0;

// Caps each call at three bytes, so the ten bytes of the test text take 3 + 3 + 3 + 1, which is
// four attempts.
ssize_t threeAtATime(int fd, const void* data, std::size_t size) {
    ++calls;
    return ::write(fd, data, size < 3 ? size : 3);
}
ssize_t interruptedFirst(int fd, const void* data, std::size_t size) {
    if (++calls == 1) {
        errno = EINTR;
        return -1;
    }
    return ::write(fd, data, size);
}
// Leaves errno alone, so the EIO expected for this case has to be set by writeAll itself. The
// single expected attempt shows that a zero result ends the loop instead of spinning.
ssize_t takesNothing(int, const void*, std::size_t) {
    ++calls;
    return 0;
}
ssize_t diskFull(int, const void*, std::size_t) {
    ++calls;
    errno = ENOSPC;
    return -1;
}

TEST(WriteAll, WritesEveryByteOrReportsWhy) {
    struct Case {
        const char* name;
        WriteCall write;
        bool written;
        int error;  // errno after a failure
        int attempts;
    };
    const std::string text = "0123456789";
    const Case cases[] = {
        {"short writes are resumed", threeAtATime, true, 0, 4},
        {"an interruption is retried", interruptedFirst, true, 0, 2},
        {"a write that takes nothing is an I/O error", takesNothing, false, EIO, 1},
        {"a failure keeps the system's reason", diskFull, false, ENOSPC, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        const std::string path = (dir / "out").string();
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        calls = 0;
        errno = 0;
        const bool written = writeAll(fd, text, c.write);
        // Saved before the close, which may overwrite errno.
        const int error = errno;
        ::close(fd);
        EXPECT_EQ(written, c.written);
        EXPECT_EQ(calls, c.attempts);
        if (c.written) {
            EXPECT_EQ(test::readFile(path), text);
        } else {
            EXPECT_EQ(error, c.error);
        }
    }
}

TEST(WriteAll, WritesWithTheSystemCallByDefault) {
    test::TempDir dir;
    const std::string path = (dir / "out").string();
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    EXPECT_TRUE(writeAll(fd, "line\n"));
    // Empty text counts as success and adds nothing, so the file still holds just the first line.
    EXPECT_TRUE(writeAll(fd, ""));
    ::close(fd);
    EXPECT_EQ(test::readFile(path), "line\n");
}

}  // namespace
}  // namespace veltro
