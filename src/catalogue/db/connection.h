#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/error.h"

namespace veltro::catalogue::db {

// Bytes kept as such (a digest, a key), apart from text.
struct Blob {
    std::string bytes;
    bool operator==(const Blob&) const = default;
};

// One parameter or column value. Integers are 64-bit on both engines.
using Value = std::variant<std::monostate, std::int64_t, double, std::string, Blob>;

struct Row {
    std::vector<Value> values;
};

enum class Engine { Sqlite, Postgres };

// One connection to the catalogue's database. The same SQL text runs on both engines: parameters
// are written $1, $2, ... (SQLite reads them as named parameters, PostgreSQL as positional ones),
// and the schema keeps to types both engines share (BIGINT, TEXT, BYTEA/BLOB by migration).
// A connection is used by one thread at a time.
class Connection {
  public:
    virtual ~Connection() = default;

    virtual Engine engine() const = 0;
    // Runs one statement and returns its rows (none for a statement without a result).
    virtual std::expected<std::vector<Row>, Error> query(std::string_view sql,
                                                         std::span<const Value> params = {}) = 0;
    // Runs one statement and returns how many rows it changed.
    virtual std::expected<std::int64_t, Error> execute(std::string_view sql,
                                                       std::span<const Value> params = {}) = 0;
    // Runs several statements without parameters (a migration's file).
    virtual std::expected<void, Error> executeScript(std::string_view sql) = 0;

    // One transaction at a time; begin() while one is open is an error. Transactions of all
    // connections to one database take turns: begin() waits (a bounded while) for another's
    // to end. A statement that fails inside a transaction spoils it: commit() then rolls it
    // back and fails, so no write is kept in part.
    virtual std::expected<void, Error> begin() = 0;
    virtual std::expected<void, Error> commit() = 0;
    virtual std::expected<void, Error> rollback() = 0;
};

// "sqlite:PATH" or "postgresql://USER@HOST:PORT/DB" (a libpq URI; "postgres://" too).
std::expected<std::unique_ptr<Connection>, Error> open(std::string_view url);

}  // namespace veltro::catalogue::db
