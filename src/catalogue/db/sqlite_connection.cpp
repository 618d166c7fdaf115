#include "catalogue/db/sqlite_connection.h"

#include <sqlite3.h>

#include <map>
#include <mutex>
#include <string>

namespace veltro::catalogue::db {
namespace {

constexpr int kBusyWaitMs = 10000;

// Owns the handle and the statements compiled on it, hence no copying. The handle is opened with
// SQLITE_OPEN_NOMUTEX, so two threads must not use one connection at the same time.
class SqliteConnection final : public Connection {
  public:
    explicit SqliteConnection(sqlite3* db) : m_db(db) {}
    ~SqliteConnection() override {
        // Statements go first: sqlite3_close_v2 keeps a connection with unfinalized statements
        // alive until the last of them is finalized.
        for (auto& [sql, statement] : m_statements) sqlite3_finalize(statement);
        sqlite3_close_v2(m_db);
    }
    SqliteConnection(const SqliteConnection&) = delete;
    SqliteConnection& operator=(const SqliteConnection&) = delete;

    Engine engine() const override { return Engine::Sqlite; }

    // Collects the whole result in memory before returning. An error halfway through drops the
    // rows already read.
    std::expected<std::vector<Row>, Error> query(std::string_view sql,
                                                 std::span<const Value> params) override {
        auto statement = prepare(sql, params);
        if (!statement) return std::unexpected(statement.error());
        std::vector<Row> rows;
        for (;;) {
            const int step = sqlite3_step(*statement);
            if (step == SQLITE_DONE) break;
            if (step != SQLITE_ROW) return std::unexpected(failure(sql));
            Row row;
            const int columns = sqlite3_column_count(*statement);
            row.values.reserve(static_cast<std::size_t>(columns));
            for (int i = 0; i < columns; ++i) row.values.push_back(column(*statement, i));
            rows.push_back(std::move(row));
        }
        return rows;
    }

    std::expected<std::int64_t, Error> execute(std::string_view sql,
                                               std::span<const Value> params) override {
        auto statement = prepare(sql, params);
        if (!statement) return std::unexpected(statement.error());
        // The running total tells whether this statement changed anything. After an UPDATE of 3
        // rows, a CREATE TABLE leaves the total where it was, so the answer is 0 and not the 3
        // that sqlite3_changes64 still reports.
        const auto changedBefore = sqlite3_total_changes64(m_db);
        for (;;) {
            const int step = sqlite3_step(*statement);
            if (step == SQLITE_DONE) break;
            if (step != SQLITE_ROW) return std::unexpected(failure(sql));
        }
        // sqlite3_changes64 still counts the last INSERT, UPDATE or DELETE after any other
        // statement; a statement that changed no row changed none.
        if (sqlite3_total_changes64(m_db) == changedBefore) return 0;
        return sqlite3_changes64(m_db);
    }

    // runScript() does not touch the failure flag, so it is set here. begin() and finish() call
    // runScript() directly, and a failed BEGIN or COMMIT therefore does not count as a failed
    // statement.
    std::expected<void, Error> executeScript(std::string_view sql) override {
        auto done = runScript(sql);
        if (!done && m_inTransaction) m_failedInTransaction = true;
        return done;
    }

    std::expected<void, Error> begin() override {
        if (m_inTransaction) return std::unexpected(Error("database: a transaction is open"));
        // IMMEDIATE takes the write lock at once: a read that later writes cannot deadlock
        // against another writer, and the busy wait applies.
        auto done = runScript("BEGIN IMMEDIATE");
        if (done) m_inTransaction = true;
        // A failure remembered from an earlier transaction must not spoil this one.
        m_failedInTransaction = false;
        return done;
    }
    std::expected<void, Error> commit() override {
        // SQLite undoes only the failed statement; PostgreSQL spoils the whole transaction.
        // Both keep nothing of a transaction with a failed statement, so no write is half kept.
        if (m_inTransaction && m_failedInTransaction) {
            (void)finish("ROLLBACK");
            return std::unexpected(
                Error("database: a statement of the transaction failed, so it was rolled back"));
        }
        return finish("COMMIT");
    }
    std::expected<void, Error> rollback() override { return finish("ROLLBACK"); }

  private:
    // sqlite3_exec needs text that ends in a null byte, which a string_view does not promise, so
    // the SQL is copied. The message is allocated by SQLite and has to be released with
    // sqlite3_free.
    std::expected<void, Error> runScript(std::string_view sql) {
        const std::string text(sql);
        char* message = nullptr;
        if (sqlite3_exec(m_db, text.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
            Error error("database: " + std::string(message ? message : sqlite3_errmsg(m_db)));
            sqlite3_free(message);
            return std::unexpected(error);
        }
        return {};
    }

    // Asks SQLite whether the transaction ended instead of assuming it. A COMMIT refused with
    // SQLITE_BUSY leaves autocommit at 0, so m_inTransaction stays true and the caller can still
    // commit or roll back.
    std::expected<void, Error> finish(std::string_view word) {
        if (!m_inTransaction) return std::unexpected(Error("database: no transaction is open"));
        auto done = runScript(word);
        // A failed COMMIT leaves the transaction open in SQLite only if it is still active.
        m_inTransaction = sqlite3_get_autocommit(m_db) == 0;
        return done;
    }

    // Call it straight after the failing SQLite call, since sqlite3_errmsg describes the most
    // recent one. It also marks an open transaction as failed, so it is more than a formatter. The
    // message quotes at most the first 80 bytes of the statement.
    Error failure(std::string_view sql) {
        if (m_inTransaction) m_failedInTransaction = true;
        return Error("database: " + std::string(sqlite3_errmsg(m_db)) + " in \"" +
                     std::string(sql.substr(0, 80)) + "\"");
    }

    // The returned statement still belongs to m_statements, so callers must not finalize it, and
    // the next prepare() of the same text resets it. Entries are keyed by the exact SQL text, so
    // values belong in `params`: spelling them into the text would add an entry for each different
    // value.
    std::expected<sqlite3_stmt*, Error> prepare(std::string_view sql,
                                                std::span<const Value> params) {
        std::string key(sql);
        auto it = m_statements.find(key);
        sqlite3_stmt* statement = nullptr;
        if (it != m_statements.end()) {
            statement = it->second;
            // Binding to a statement that was stepped and not reset fails with SQLITE_MISUSE. The
            // reset keeps the old bindings, so they are cleared separately; otherwise a parameter
            // left out this time would reuse its last value.
            sqlite3_reset(statement);
            sqlite3_clear_bindings(statement);
        } else {
            // Only the first statement in the text is compiled, and the rest is ignored; several
            // statements belong in executeScript().
            if (sqlite3_prepare_v2(m_db, key.c_str(), static_cast<int>(key.size()), &statement,
                                   nullptr) != SQLITE_OK) {
                return std::unexpected(failure(sql));
            }
            m_statements.emplace(std::move(key), statement);
        }
        for (std::size_t i = 0; i < params.size(); ++i) {
            // params[0] is "$1". SQLite treats that as a name and numbers names by first
            // appearance, so in "a = $2 AND b = $1" the index of "$2" is 1. Binding by position
            // would swap the two values.
            const std::string name = "$" + std::to_string(i + 1);
            const int index = sqlite3_bind_parameter_index(statement, name.c_str());
            if (index == 0) continue;  // a parameter the statement does not use
            if (auto bound = bind(statement, index, params[i]); !bound) {
                return std::unexpected(bound.error());
            }
        }
        return statement;
    }

    std::expected<sqlite3_stmt*, Error> bind(sqlite3_stmt* statement, int index,
                                             const Value& value) const {
        int rc = SQLITE_OK;
        if (std::holds_alternative<std::monostate>(value)) {
            rc = sqlite3_bind_null(statement, index);
        } else if (auto* integer = std::get_if<std::int64_t>(&value)) {
            rc = sqlite3_bind_int64(statement, index, *integer);
        } else if (auto* real = std::get_if<double>(&value)) {
            rc = sqlite3_bind_double(statement, index, *real);
        } else if (auto* text = std::get_if<std::string>(&value)) {
            // SQLITE_TRANSIENT makes SQLite take its own copy. The cached statement keeps its
            // bindings after the call, when the caller's values may be gone.
            rc = sqlite3_bind_text64(statement, index, text->data(), text->size(), SQLITE_TRANSIENT,
                                     SQLITE_UTF8);
        } else {
            const auto& blob = std::get<Blob>(value).bytes;
            rc = sqlite3_bind_blob64(statement, index, blob.data(), blob.size(), SQLITE_TRANSIENT);
        }
        if (rc != SQLITE_OK) {
            return std::unexpected(Error("database: " + std::string(sqlite3_errmsg(m_db))));
        }
        return statement;
    }

    // Goes by the type of the stored value, not the declared type of the column, so one column can
    // yield different alternatives from row to row.
    static Value column(sqlite3_stmt* statement, int i) {
        switch (sqlite3_column_type(statement, i)) {
            case SQLITE_INTEGER:
                return std::int64_t{sqlite3_column_int64(statement, i)};
            case SQLITE_FLOAT:
                return sqlite3_column_double(statement, i);
            case SQLITE_TEXT: {
                // The text is fetched before its length: sqlite3_column_bytes then counts the
                // UTF-8 form just produced. Passing the length also keeps text with embedded null
                // bytes whole.
                const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, i));
                return std::string(text,
                                   static_cast<std::size_t>(sqlite3_column_bytes(statement, i)));
            }
            case SQLITE_BLOB: {
                const auto* bytes = static_cast<const char*>(sqlite3_column_blob(statement, i));
                // SQLite returns a null pointer for a blob of length zero, and std::string must
                // not be built from one.
                return Blob{
                    std::string(bytes ? bytes : "",
                                static_cast<std::size_t>(sqlite3_column_bytes(statement, i)))};
            }
            default:
                return std::monostate{};
        }
    }

    sqlite3* m_db;
    bool m_inTransaction = false;
    // Set by a failed statement and kept until the next begin(); later statements that succeed do
    // not clear it.
    bool m_failedInTransaction = false;
    std::map<std::string, sqlite3_stmt*, std::less<>> m_statements;
};

}  // namespace

std::expected<std::unique_ptr<Connection>, Error> openSqlite(std::string_view path) {
    // SQLite counts every allocation of every connection under one process-wide mutex unless
    // told not to; with serve's connections on many threads that lock, not the queries, set
    // the pace. Only possible before SQLite's first use: if something else came first, it
    // stays on (SQLITE_MISUSE), which costs speed only.
    static std::once_flag configured;
    std::call_once(configured, [] { sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0); });
    sqlite3* db = nullptr;
    const std::string file(path);
    const int rc =
        sqlite3_open_v2(file.c_str(), &db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        // The message lives in the handle, so it is copied before the close. The handle is null
        // only when SQLite could not allocate it.
        Error error = Error::pathError("open", file, db ? sqlite3_errmsg(db) : "out of memory");
        sqlite3_close_v2(db);
        return std::unexpected(error);
    }
    sqlite3_busy_timeout(db, kBusyWaitMs);
    auto connection = std::make_unique<SqliteConnection>(db);
    // FULL: a commit is on disk before it is answered, so a kill or a power cut keeps it.
    auto set = connection->executeScript(
        "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL; PRAGMA foreign_keys=ON;");
    if (!set) return std::unexpected(Error::pathError("open", file, set.error().text()));
    return connection;
}

}  // namespace veltro::catalogue::db
