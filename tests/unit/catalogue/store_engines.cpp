#include "store_engines.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>

#include "catalogue/db/sqlite_connection.h"
#include "temp_dir.h"

namespace veltro::catalogue::test {
namespace {

// One folder for the test program's SQLite files, removed when the program ends.
const veltro::test::TempDir& sqliteFolder() {
    static const veltro::test::TempDir folder;
    return folder;
}

std::unique_ptr<db::Connection> openFreshSqlite() {
    static std::atomic<int> counter = 0;
    const auto path = sqliteFolder() / ("store-" + std::to_string(++counter) + ".db");
    auto connection = db::openSqlite(path.string());
    if (!connection) {
        ADD_FAILURE() << connection.error().text();
        return nullptr;
    }
    return std::move(*connection);
}

}  // namespace

std::vector<EngineFactory> storeEngines() {
    std::vector<EngineFactory> engines{{"sqlite", openFreshSqlite}};
    // A PostgreSQL build appends its factory here.
    return engines;
}

}  // namespace veltro::catalogue::test
