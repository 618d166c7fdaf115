#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string_view>

#include "base/error.h"
#include "catalogue/db/connection.h"

namespace veltro::catalogue::db {

// One numbered SQL file of src/catalogue/migrations, built into the program.
struct Migration {
    std::int64_t version;
    std::string_view sql;
};

// The migrations of this build, in ascending version order.
std::span<const Migration> builtInMigrations();

// The highest version recorded in schema_migrations; 0 for a database without the table.
std::expected<std::int64_t, Error> schemaVersion(Connection& db);

// Applies each migration above the database's version, each in its own transaction that also
// records its number. A database whose version is above the last of `migrations` is refused.
// Returns how many were applied.
std::expected<int, Error> migrate(Connection& db, std::span<const Migration> migrations);
inline std::expected<int, Error> migrate(Connection& db) {
    return migrate(db, builtInMigrations());
}

// Refuses a database whose schema is not exactly this build's (older: run migrate; newer:
// upgrade the program).
std::expected<void, Error> checkSchema(Connection& db, std::span<const Migration> migrations);

}  // namespace veltro::catalogue::db
