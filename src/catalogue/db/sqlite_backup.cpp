/*
 * Copies the live source page by page into a ".partial" file beside the target, then renames it
 * over the target. A failed step removes the partial file and leaves any earlier target as it was.
 */
#include "catalogue/db/sqlite_backup.h"

#include <sqlite3.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace veltro::catalogue::db {
namespace {

// sqlite3_open_v2 can hand back a handle even when it fails, so the error paths rely on this
// destructor; closing a null handle does nothing.
struct Handle {
    sqlite3* db = nullptr;
    ~Handle() { sqlite3_close_v2(db); }
};

}  // namespace

std::expected<void, Error> backupSqlite(std::string_view source, std::string_view target) {
    const std::string from(source);
    const std::string to(target);
    const std::string temporary = to + ".partial";
    std::error_code ec;
    // A leftover from an interrupted run would otherwise be opened as an existing database.
    std::filesystem::remove(temporary, ec);
    Handle in, out;
    if (sqlite3_open_v2(from.c_str(), &in.db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        return std::unexpected(Error::pathError("open", from, sqlite3_errmsg(in.db)));
    }
    sqlite3_busy_timeout(in.db, 10000);
    if (sqlite3_open_v2(temporary.c_str(), &out.db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                        nullptr) != SQLITE_OK) {
        return std::unexpected(Error::pathError("create", temporary, sqlite3_errmsg(out.db)));
    }
    sqlite3_backup* backup = sqlite3_backup_init(out.db, "main", in.db, "main");
    if (!backup) return std::unexpected(Error::pathError("back up", from, sqlite3_errmsg(out.db)));
    int rc;
    // All pages in one step: the copy is of one moment, whatever writers do meanwhile.
    while ((rc = sqlite3_backup_step(backup, -1)) == SQLITE_BUSY || rc == SQLITE_LOCKED) {
        sqlite3_sleep(50);
    }
    sqlite3_backup_finish(backup);
    if (rc != SQLITE_DONE) {
        std::filesystem::remove(temporary, ec);
        return std::unexpected(Error::pathError("back up", from, sqlite3_errstr(rc)));
    }
    // The copy is closed before it gets its final name. Clearing the pointer keeps ~Handle from
    // closing it a second time.
    sqlite3_close_v2(out.db);
    out.db = nullptr;
    std::filesystem::rename(temporary, to, ec);
    if (ec) return std::unexpected(Error::fromErrno("rename", to, ec.value()));
    return {};
}

}  // namespace veltro::catalogue::db
