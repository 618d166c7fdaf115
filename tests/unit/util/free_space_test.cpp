#include "util/free_space.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "temp_dir.h"

namespace veltro {
namespace {

// Other writers share the file system, so two measurements taken a moment apart may differ
// by what they wrote in between.
constexpr std::uint64_t kDrift = 64ull << 20;

TEST(FreeSpace, MeasuresTheNearestExistingFolder) {
    test::TempDir dir;
    test::writeFile(dir / "file", "x");
    const std::uint64_t expected = std::filesystem::space(dir.path()).available;
    struct Case {
        const char* name;
        std::string path;
        bool measured;
    };
    const Case cases[] = {
        {"an existing folder", dir.path().string(), true},
        {"a folder not made yet", (dir / "not" / "yet" / "made").string(), true},
        {"a name with a trailing slash", dir.path().string() + "/", true},
        {"a name below a file", (dir / "file" / "below").string(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto bytes = freeSpaceAt(c.path);
        ASSERT_EQ(bytes.has_value(), c.measured);
        if (!bytes) continue;
        const std::uint64_t gap = *bytes > expected ? *bytes - expected : expected - *bytes;
        EXPECT_LE(gap, kDrift);
    }
}

}  // namespace
}  // namespace veltro
