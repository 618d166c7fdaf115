#pragma once

#include <expected>
#include <memory>
#include <string>
#include <string_view>

#include "base/error.h"
#include "catalogue/db/connection.h"

namespace veltro::catalogue::db {

// A connection to a PostgreSQL server through libpq, for "postgresql://USER@HOST:PORT/DB" or
// "postgres://..." (a libpq URI, query parameters such as ?sslmode=... included).
//
// Parameters go as typed binary values: integers as int8, doubles as float8, text as text,
// Blob as bytea, a null as a value of the type the statement gives it. Columns come back by
// their type: integer types and booleans as int64, float types as double, numeric as int64
// when it is whole and double otherwise, bytea as Blob, a null as monostate, anything else
// as its text.
//
// A failed statement inside a transaction spoils it: commit() then rolls it back and fails.
// A connection the server dropped while idle (a restart) is opened again before the next
// statement runs; one that breaks during a call fails that call and is opened again at the
// next. Error messages are one line and never hold the password.
std::expected<std::unique_ptr<Connection>, Error> openPostgres(std::string_view url);

// The URL as messages show it: no password, no query parameters.
std::string redactedPostgresUrl(std::string_view url);

}  // namespace veltro::catalogue::db
