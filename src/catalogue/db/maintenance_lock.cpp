#include "catalogue/db/maintenance_lock.h"

#include <array>

namespace veltro::catalogue::db {
namespace {

// Apart from the key every write transaction takes, so holding this one for a whole sync
// does not stop other instances' writes.
constexpr std::int64_t kMaintenanceKey = 130177983345264;

std::expected<bool, Error> lockCall(Connection& db, const char* function) {
    const std::array<Value, 1> params = {kMaintenanceKey};
    auto rows = db.query(std::string("SELECT ") + function + "($1)", params);
    if (!rows) return std::unexpected(rows.error());
    if (rows->empty() || rows->front().values.empty()) return true;  // pg_advisory_lock: void
    // pg_try_advisory_lock's boolean arrives as 0 or 1.
    const auto* granted = std::get_if<std::int64_t>(&rows->front().values[0]);
    return granted == nullptr || *granted != 0;
}

}  // namespace

MaintenanceLock::MaintenanceLock(MaintenanceLock&& other) noexcept : m_db(other.m_db) {
    other.m_db = nullptr;
}

MaintenanceLock::~MaintenanceLock() {
    if (m_db) (void)lockCall(*m_db, "pg_advisory_unlock");
}

std::expected<MaintenanceLock, Error> MaintenanceLock::take(Connection& db) {
    if (db.engine() != Engine::Postgres) return MaintenanceLock(nullptr);
    if (auto taken = lockCall(db, "pg_advisory_lock"); !taken) {
        return std::unexpected(taken.error());
    }
    return MaintenanceLock(&db);
}

std::expected<std::optional<MaintenanceLock>, Error> MaintenanceLock::tryTake(Connection& db) {
    if (db.engine() != Engine::Postgres) return std::optional(MaintenanceLock(nullptr));
    auto taken = lockCall(db, "pg_try_advisory_lock");
    if (!taken) return std::unexpected(taken.error());
    if (!*taken) return std::nullopt;
    return std::optional(MaintenanceLock(&db));
}

}  // namespace veltro::catalogue::db
