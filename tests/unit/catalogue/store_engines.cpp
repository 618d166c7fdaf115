/*
 * Builds the list of engines for the store's tests: SQLite in each build, PostgreSQL where
 * VELTRO_CATALOGUE_POSTGRES is defined. Each entry has one function that opens a fresh database
 * and one that only gives its URL, the first built on the second. A failure is reported to the
 * running test and comes back as a null connection or an empty URL.
 */
#include "store_engines.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>

#include "catalogue/db/connection.h"
#include "catalogue/db/sqlite_connection.h"
#include "temp_dir.h"
#ifdef VELTRO_CATALOGUE_POSTGRES
#include "postgres_server.h"
#endif

namespace veltro::catalogue::test {
namespace {

// One folder for the test program's SQLite files, removed when the program ends.
const veltro::test::TempDir& sqliteFolder() {
    static const veltro::test::TempDir folder;
    return folder;
}

std::string freshSqliteUrl() {
    // Atomic, so that two threads never get the same file name.
    static std::atomic<int> counter = 0;
    return "sqlite:" + (sqliteFolder() / ("store-" + std::to_string(++counter) + ".db")).string();
}

std::unique_ptr<db::Connection> openFreshSqlite() {
    // Drops the seven characters of "sqlite:", as openSqlite is given the bare path.
    auto connection = db::openSqlite(freshSqliteUrl().substr(7));
    if (!connection) {
        ADD_FAILURE() << connection.error().text();
        return nullptr;
    }
    return std::move(*connection);
}

#ifdef VELTRO_CATALOGUE_POSTGRES
// A new database on the test program's one server.
std::string freshPostgresUrl() {
    std::string error;
    auto* server = veltro::test::PostgresServer::shared(&error);
    if (server == nullptr) {
        ADD_FAILURE() << error;
        return {};
    }
    auto url = server->createDatabase();
    if (!url) {
        ADD_FAILURE() << url.error();
        return {};
    }
    return *url;
}

std::unique_ptr<db::Connection> openFreshPostgres() {
    const std::string url = freshPostgresUrl();
    // The failure has already been reported where the URL was made.
    if (url.empty()) return nullptr;
    auto connection = db::open(url);
    if (!connection) {
        ADD_FAILURE() << connection.error().text();
        return nullptr;
    }
    return std::move(*connection);
}
#endif

}  // namespace

std::vector<EngineFactory> storeEngines() {
    std::vector<EngineFactory> engines{{"sqlite", openFreshSqlite, freshSqliteUrl, {}}};
#ifdef VELTRO_CATALOGUE_POSTGRES
    // Listed even when it cannot run, so that its tests show as skipped with the reason.
    engines.push_back({"postgres", openFreshPostgres, freshPostgresUrl,
                       veltro::test::PostgresServer::missingReason()});
#endif
    return engines;
}

}  // namespace veltro::catalogue::test
