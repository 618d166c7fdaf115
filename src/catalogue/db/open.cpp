/*
 * Chooses the engine by the URL's prefix, matched in lower case only, and leaves the connecting to
 * that engine's own open function; PostgreSQL is available only in builds that define
 * VELTRO_CATALOGUE_POSTGRES.
 */
#include <string>

#include "catalogue/db/connection.h"
#include "catalogue/db/sqlite_connection.h"

#ifdef VELTRO_CATALOGUE_POSTGRES
#include "catalogue/db/postgres_connection.h"
#endif

namespace veltro::catalogue::db {

std::expected<std::unique_ptr<Connection>, Error> open(std::string_view url) {
    if (url.starts_with("sqlite:")) {
        // Drops the 7 characters of the prefix, so "sqlite:data.db" gives "data.db".
        const std::string_view path = url.substr(7);
        if (path.empty()) return std::unexpected(Error("database: sqlite: needs a file path"));
        return openSqlite(path);
    }
    if (url.starts_with("postgresql://") || url.starts_with("postgres://")) {
#ifdef VELTRO_CATALOGUE_POSTGRES
        return openPostgres(url);
#else
        return std::unexpected(Error("database: this build has no PostgreSQL support"));
#endif
    }
    return std::unexpected(Error("database: unknown URL \"" + std::string(url) +
                                 "\" (expected sqlite:PATH or postgresql://USER@HOST:PORT/DB)"));
}

}  // namespace veltro::catalogue::db
