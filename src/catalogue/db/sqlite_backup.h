#pragma once

#include <expected>
#include <string_view>

#include "base/error.h"

namespace veltro::catalogue::db {

// A consistent copy of the SQLite database at `source` in `target`, made with SQLite's online
// backup while other processes go on using the source. `target` is written under a temporary
// name and renamed, so it is whole or absent.
std::expected<void, Error> backupSqlite(std::string_view source, std::string_view target);

}  // namespace veltro::catalogue::db
