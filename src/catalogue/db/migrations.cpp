/*
 * Brings a database's schema up to the list of migrations it is given, or refuses one that does
 * not match. The state is one table with a row for each applied version, and its highest number
 * decides what happens. migrate() holds the maintenance lock while it walks the list and commits
 * each script together with its row. checkSchema() applies no migration and turns a difference in
 * either direction into an error.
 */
#include "catalogue/db/migrations.h"

#include <chrono>
#include <string>

#include "catalogue/db/maintenance_lock.h"

namespace veltro::catalogue::db {
namespace {

constexpr std::string_view kCreateTable =
    "CREATE TABLE IF NOT EXISTS schema_migrations (version BIGINT PRIMARY KEY, applied_ms BIGINT "
    "NOT NULL)";

// Reads just the last entry, so the list must be in ascending order. An empty list gives 0, and a
// database with a recorded version above 0 then counts as newer.
std::int64_t latest(std::span<const Migration> migrations) {
    return migrations.empty() ? 0 : migrations.back().version;
}

Error newerSchema(std::int64_t found, std::int64_t known) {
    return Error("the database's schema is version " + std::to_string(found) +
                 ", newer than this program's " + std::to_string(known) +
                 "; run a newer veltro-catalogue");
}

// Fails when the table does not exist yet, which migrate() takes as a reason to go on to the lock.
// On an empty table MAX gives one row holding a null, which is not an integer and so reads as 0.
std::expected<std::int64_t, Error> recordedVersion(Connection& db) {
    auto rows = db.query("SELECT MAX(version) FROM schema_migrations");
    if (!rows) return std::unexpected(rows.error());
    if (rows->empty() || rows->front().values.empty()) return 0;
    const auto* version = std::get_if<std::int64_t>(&rows->front().values[0]);
    return version ? *version : 0;
}

}  // namespace

std::expected<std::int64_t, Error> schemaVersion(Connection& db) {
    if (auto made = db.execute(kCreateTable); !made) return std::unexpected(made.error());
    return recordedVersion(db);
}

std::expected<int, Error> migrate(Connection& db, std::span<const Migration> migrations) {
    // Instances started together: the first to take the lock migrates, the others then find
    // the schema in place. Even CREATE TABLE IF NOT EXISTS fails when two sessions run it at
    // once on PostgreSQL. An instance whose schema is current does not wait for the lock.
    if (auto found = recordedVersion(db); found && *found == latest(migrations)) return 0;
    auto lock = MaintenanceLock::take(db);
    if (!lock) return std::unexpected(lock.error());
    auto current = schemaVersion(db);
    if (!current) return std::unexpected(current.error());
    if (*current > latest(migrations)) {
        return std::unexpected(newerSchema(*current, latest(migrations)));
    }
    int applied = 0;
    // With versions 1 to 5 and a database at 3, 4 and 5 run and the result is 2. If 5 fails, 4
    // stays committed and the next call starts at 5.
    for (const auto& migration : migrations) {
        if (migration.version <= *current) continue;
        if (auto begun = db.begin(); !begun) return std::unexpected(begun.error());
        // Another process may have applied it meanwhile; the transaction sees the truth.
        auto now = recordedVersion(db);
        if (!now) {
            db.rollback();
            return std::unexpected(now.error());
        }
        // On SQLite the maintenance lock is always granted, so two processes can both get here:
        // begin() makes the second wait, and this check then skips the script the first one
        // committed.
        if (*now >= migration.version) {
            db.rollback();
            continue;
        }
        auto ran = db.executeScript(migration.sql);
        if (ran) {
            const std::int64_t nowMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                                           std::chrono::system_clock::now().time_since_epoch())
                                           .count();
            const Value params[] = {migration.version, nowMs};
            auto recorded = db.execute(
                "INSERT INTO schema_migrations (version, applied_ms) VALUES ($1, $2)", params);
            if (!recorded) ran = std::unexpected(recorded.error());
        }
        if (!ran) {
            db.rollback();
            return std::unexpected(Error("migration " + std::to_string(migration.version) + ": " +
                                         ran.error().text()));
        }
        if (auto done = db.commit(); !done) return std::unexpected(done.error());
        ++applied;
    }
    return applied;
}

std::expected<void, Error> checkSchema(Connection& db, std::span<const Migration> migrations) {
    // Creates the version table when it is missing, so on a new database even this check writes.
    auto current = schemaVersion(db);
    if (!current) return std::unexpected(current.error());
    if (*current > latest(migrations)) {
        return std::unexpected(newerSchema(*current, latest(migrations)));
    }
    if (*current < latest(migrations)) {
        return std::unexpected(Error("the database's schema is version " +
                                     std::to_string(*current) + "; run veltro-catalogue migrate"));
    }
    return {};
}

}  // namespace veltro::catalogue::db
