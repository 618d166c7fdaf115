/*
 * Pins the exact wording of error messages, for failed path operations as well as for transfers
 * that exceed a size or time limit.
 */
#include "base/error.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace veltro {
namespace {

TEST(Error, PathErrorsNameOperationPathAndReason) {
    // The reason after the colon is the system's own text for ENOENT.
    EXPECT_EQ(Error::fromErrno("open", "/g/WTF/Config.wtf", ENOENT).text(),
              "open /g/WTF/Config.wtf: No such file or directory");
    EXPECT_EQ(Error::pathError("write", "a b", "short write").text(), "write a b: short write");
}

TEST(Error, TransferLimitTexts) {
    struct Case {
        const char* name;
        Error error;
        const char* text;
    };
    // 32 * 1024 * 1024 bytes comes out as 32 MiB, while 1000 bytes is less than one MiB and stays
    // in bytes. One second takes the singular.
    const Case cases[] = {
        {"limit in MiB", Error::answerTooLarge(32 * 1024 * 1024),
         "the answer is larger than 32 MiB"},
        {"limit in bytes", Error::answerTooLarge(1000), "the answer is larger than 1000 bytes"},
        {"silent for a minute", Error::serverSilent(60), "the server sent nothing for 60 seconds"},
        {"silent for a second", Error::serverSilent(1), "the server sent nothing for 1 second"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.error.text(), c.text);
    }
}

}  // namespace
}  // namespace veltro
