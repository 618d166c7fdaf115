#pragma once

#include <expected>
#include <optional>

#include "base/error.h"
#include "catalogue/db/connection.h"

namespace veltro::catalogue::db {

// The one lock of the catalogue's maintenance work: migrations and the sync of sources. On
// PostgreSQL a session's advisory lock, so of all the instances on one database only one
// holds it, and a holder that dies loses it with its connection. On SQLite the database
// belongs to one machine: its transactions already take turns and one process syncs, so the
// lock is always granted. The lock is released when the object goes (or its connection does).
class MaintenanceLock {
  public:
    MaintenanceLock(MaintenanceLock&& other) noexcept;
    MaintenanceLock& operator=(MaintenanceLock&&) = delete;
    ~MaintenanceLock();

    // Waits until the lock is free.
    static std::expected<MaintenanceLock, Error> take(Connection& db);
    // Empty when another instance holds it.
    static std::expected<std::optional<MaintenanceLock>, Error> tryTake(Connection& db);

  private:
    explicit MaintenanceLock(Connection* db) : m_db(db) {}
    Connection* m_db;  // null once moved from or on SQLite
};

}  // namespace veltro::catalogue::db
