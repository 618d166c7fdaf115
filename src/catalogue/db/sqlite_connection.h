#pragma once

#include <expected>
#include <memory>
#include <string_view>

#include "base/error.h"
#include "catalogue/db/connection.h"

namespace veltro::catalogue::db {

// A SQLite database file in WAL mode, with foreign keys on and a wait for a busy writer, so a
// command run beside `serve` takes its turn instead of failing.
std::expected<std::unique_ptr<Connection>, Error> openSqlite(std::string_view path);

}  // namespace veltro::catalogue::db
