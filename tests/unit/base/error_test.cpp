#include "base/error.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace veltro {
namespace {

TEST(Error, PathErrorsNameOperationPathAndReason) {
    EXPECT_EQ(Error::fromErrno("open", "/g/WTF/Config.wtf", ENOENT).text(),
              "open /g/WTF/Config.wtf: No such file or directory");
    EXPECT_EQ(Error::pathError("write", "a b", "short write").text(), "write a b: short write");
}

}  // namespace
}  // namespace veltro
