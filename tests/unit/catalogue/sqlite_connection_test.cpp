// The SQLite engine's process-wide settings, as serve's many connections need them.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include "catalogue/db/connection.h"
#include "temp_dir.h"

namespace veltro::catalogue::db {
namespace {

TEST(SqliteConnection, LeavesAllocationsUncounted) {
    // Counted, every allocation of every connection would pass one global mutex.
    test::TempDir dir;
    auto connection = open("sqlite:" + (dir / "catalogue.db").string());
    ASSERT_TRUE(connection.has_value());
    ASSERT_TRUE((*connection)->query("SELECT 1").has_value());
    sqlite3_int64 current = -1, highest = -1;
    ASSERT_EQ(sqlite3_status64(SQLITE_STATUS_MEMORY_USED, &current, &highest, 0), SQLITE_OK);
    EXPECT_EQ(current, 0);
}

}  // namespace
}  // namespace veltro::catalogue::db
