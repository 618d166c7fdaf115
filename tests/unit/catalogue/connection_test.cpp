/*
 * Holds the database connection to one behaviour on every engine compiled in: the same SQL,
 * parameters and calls must give the same values, counts and errors. The fixture opens a database,
 * creates the table t with a column for each kind of value, and the tests work on it through
 * query(), execute(), executeScript() and the transaction calls. Where it matters what was
 * committed or who has to wait, a test opens a second connection to the same URL. PostgreSQL takes
 * part only if VELTRO_CATALOGUE_POSTGRES is defined, and its cases are skipped when the server
 * gives a reason for being missing.
 */
#include "catalogue/db/connection.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "temp_dir.h"
#ifdef VELTRO_CATALOGUE_POSTGRES
#include "postgres_server.h"
#endif

namespace veltro::catalogue::db {

// GoogleTest finds PrintTo through the namespace of the argument's type, so this must stay outside
// the anonymous namespace. Bytes are printed as numbers, which keeps zero bytes and other
// unprintable ones visible in a failure message.
void PrintTo(const Blob& blob, std::ostream* out) {
    *out << "Blob{";
    // Going through unsigned char prints the byte 0xFF as 255; where char is signed, a direct
    // conversion would print -1.
    for (char c : blob.bytes) *out << static_cast<int>(static_cast<unsigned char>(c)) << ' ';
    *out << '}';
}

namespace {

using test::TempDir;

// Serves both the failure messages and the suffix of the test names, so it may return only
// letters, digits and underscores.
std::string engineName(Engine engine) { return engine == Engine::Sqlite ? "Sqlite" : "Postgres"; }

}  // namespace

// Stands between two anonymous namespaces because, as with Blob, the lookup by the argument's
// namespace would not find it inside one.
void PrintTo(Engine engine, std::ostream* out) { *out << engineName(engine); }

namespace {

// Records the failure and returns null instead of stopping the test, since a function that returns
// a value cannot use ASSERT. Callers must check the pointer before they use it.
std::unique_ptr<Connection> connectTo(const std::string& url) {
    auto connection = open(url);
    // The streamed message is evaluated only if the check fails, so error() is not called on a
    // result that holds a connection. The other checks that stream error() rely on the same rule.
    EXPECT_TRUE(connection.has_value()) << connection.error().text();
    return connection ? std::move(*connection) : nullptr;
}

// Each case gets a database of its own on the engine of the parameter: a file in a temporary
// folder, or a new database on the test program's PostgreSQL server.
class ConnectionTest : public ::testing::TestWithParam<Engine> {
  protected:
    void SetUp() override {
        if (GetParam() == Engine::Postgres) {
#ifdef VELTRO_CATALOGUE_POSTGRES
            using test::PostgresServer;
            // The reason is asked for before the server is: a missing server skips the test,
            // whereas one that should be there but comes back null from shared() fails it with the
            // error.
            if (auto why = PostgresServer::missingReason(); !why.empty()) GTEST_SKIP() << why;
            std::string error;
            PostgresServer* server = PostgresServer::shared(&error);
            ASSERT_NE(server, nullptr) << error;
            auto url = server->createDatabase();
            ASSERT_TRUE(url.has_value()) << url.error();
            m_url = *url;
#endif
        } else {
            m_url = "sqlite:" + (m_dir / "catalogue.db").string();
        }
        m_db = connectTo(m_url);
        ASSERT_NE(m_db, nullptr);
        // The type for bytes is the one that needs a different name per engine; both accept the
        // other column types as written.
        const std::string blob = GetParam() == Engine::Postgres ? "BYTEA" : "BLOB";
        auto made = m_db->executeScript(
            "CREATE TABLE t (id BIGINT PRIMARY KEY, i BIGINT, d DOUBLE PRECISION, s TEXT, b " +
            blob + ");");
        ASSERT_TRUE(made.has_value()) << made.error().text();
    }

    // The connection is a parameter so that a test can count through the writer itself or through
    // a second connection. A failed query gives -1, which equals no expected count.
    std::int64_t count(Connection& db) {
        auto rows = db.query("SELECT COUNT(*) FROM t");
        EXPECT_TRUE(rows.has_value()) << rows.error().text();
        if (!rows || rows->size() != 1) return -1;
        return std::get<std::int64_t>(rows->front().values.at(0));
    }

    // Members are destroyed in reverse order, so m_db closes its database before the temporary
    // folder goes. Keep the folder declared first.
    TempDir m_dir;
    std::string m_url;
    std::unique_ptr<Connection> m_db;
};

TEST_P(ConnectionTest, ValuesComeBackAsTheyWent) {
    struct Case {
        const char* name;
        const char* column;
        Value value;
    };
    // 0.1 + 0.2 is 0.30000000000000004 and needs 17 significant digits; passed as shorter text it
    // would come back as 0.3 and fail. The blob with zero bytes is built with its length, 5,
    // because a plain literal would end at its first zero. Null is tried on each column type,
    // since a null parameter carries no type of its own.
    const Case cases[] = {
        {"zero", "i", std::int64_t{0}},
        {"largest integer", "i", std::numeric_limits<std::int64_t>::max()},
        {"smallest integer", "i", std::numeric_limits<std::int64_t>::min()},
        {"negative integer", "i", std::int64_t{-42}},
        {"fraction", "d", 1.5},
        {"negative fraction", "d", -0.000123},
        {"large double", "d", 1e300},
        {"double without a short form", "d", 0.1 + 0.2},
        {"empty text", "s", std::string()},
        {"quotes and backslashes", "s", std::string("it's \\ \"quoted\"; --")},
        {"unicode text", "s", std::string("插件 Ünïcödé 🎮 \u3000 \xE2\x80\xA8")},
        {"text with a line break", "s", std::string("line\nnext\r\n")},
        {"empty blob", "b", Blob{}},
        {"blob with zero bytes", "b", Blob{std::string("\0\x01\0\xFF\x80", 5)}},
        {"blob of every byte", "b", Blob{[] {
             // The counter is an int because a char can never reach 256, and the loop would not
             // end.
             std::string all;
             for (int c = 0; c < 256; ++c) all.push_back(static_cast<char>(c));
             return all;
         }()}},
        {"null integer", "i", std::monostate{}},
        {"null double", "d", std::monostate{}},
        {"null text", "s", std::monostate{}},
        {"null blob", "b", std::monostate{}},
    };
    std::int64_t id = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ++id;
        // A column name cannot be passed as a parameter, so it is joined into the SQL from the
        // table of cases, while the value itself goes in as $2.
        const std::string column = c.column;
        const Value params[] = {id, c.value};
        auto inserted = m_db->execute("INSERT INTO t (id, " + column + ") VALUES ($1, $2)", params);
        ASSERT_TRUE(inserted.has_value()) << inserted.error().text();
        EXPECT_EQ(*inserted, 1);
        const Value key[] = {id};
        auto rows = m_db->query("SELECT " + column + " FROM t WHERE id = $1", key);
        ASSERT_TRUE(rows.has_value()) << rows.error().text();
        ASSERT_EQ(rows->size(), 1u);
        // Comparing variants compares the kind of value as well as its content: an empty text read
        // back as null, or the integer 0 as 0.0, would fail.
        EXPECT_EQ(rows->front().values, std::vector<Value>{c.value});
    }
}

TEST_P(ConnectionTest, ExpressionsHaveTheTypesOfTheirValues) {
    // The expected results below follow from these two rows: 10 + 32 is the sum 42, and 10 + 5 is
    // the 15 of the arithmetic case. Column d stays null for the coalesce case.
    const Value rows[][3] = {
        {std::int64_t{1}, std::int64_t{10}, std::string("a")},
        {std::int64_t{2}, std::int64_t{32}, std::string("b")},
    };
    for (const auto& row : rows) {
        ASSERT_TRUE(m_db->execute("INSERT INTO t (id, i, s) VALUES ($1, $2, $3)", row).has_value());
    }
    struct Case {
        const char* name;
        const char* sql;
        std::vector<Value> params;
        std::vector<Value> row;
    };
    // PostgreSQL gives SUM over BIGINT the type numeric, yet an int64 is expected here on both
    // engines. $n picks the n-th parameter wherever it stands, so "$2, $1, $2" with 1 and "x"
    // gives x, 1, x, and parameters left unused are no error. LENGTH counts characters: "插件ü" is
    // 3, though it takes 8 bytes in UTF-8.
    const Case cases[] = {
        {"count", "SELECT COUNT(*) FROM t", {}, {std::int64_t{2}}},
        {"sum of integers", "SELECT SUM(i) FROM t", {}, {std::int64_t{42}}},
        {"sum of nothing", "SELECT SUM(i) FROM t WHERE id > 5", {}, {std::monostate{}}},
        {"integer arithmetic on a parameter",
         "SELECT i + $1 FROM t WHERE id = 1",
         {std::int64_t{5}},
         {std::int64_t{15}}},
        {"a parameter used twice, the second first",
         "SELECT $2, $1, $2",
         {std::int64_t{1}, std::string("x")},
         {std::string("x"), std::int64_t{1}, std::string("x")}},
        {"parameters the statement does not use",
         "SELECT $2",
         {std::int64_t{1}, std::string("x"), std::monostate{}},
         {std::string("x")}},
        {"a $ in quoted text, a quoted name or a comment is no parameter",
         "SELECT 'it''s $1' AS \"$1\", /* $1 */ $2 -- $1\n",
         {std::monostate{}, std::string("x")},
         {std::string("it's $1"), std::string("x")}},
        {"comparison with a null parameter",
         "SELECT COUNT(*) FROM t WHERE s = $1",
         {std::monostate{}},
         {std::int64_t{0}}},
        {"coalesce of a null column", "SELECT COALESCE(d, -1.0) FROM t WHERE id = 1", {}, {-1.0}},
        {"text concatenation",
         "SELECT s || '-' || $1 FROM t WHERE id = 2",
         {std::string("插件")},
         {std::string("b-插件")}},
        {"length of unicode text in characters",
         "SELECT LENGTH($1)",
         {std::string("插件ü")},
         {std::int64_t{3}}},
        {"lower-casing of ASCII", "SELECT LOWER($1)", {std::string("ABC")}, {std::string("abc")}},
        {"limit as a parameter",
         "SELECT id FROM t ORDER BY id LIMIT $1",
         {std::int64_t{1}},
         {std::int64_t{1}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto result = m_db->query(c.sql, c.params);
        ASSERT_TRUE(result.has_value()) << result.error().text();
        ASSERT_EQ(result->size(), 1u);
        EXPECT_EQ(result->front().values, c.row);
    }
}

TEST_P(ConnectionTest, ExecuteCountsTheRowsItChanged) {
    for (std::int64_t id = 1; id <= 3; ++id) {
        const Value params[] = {id};
        ASSERT_TRUE(m_db->execute("INSERT INTO t (id, i) VALUES ($1, 0)", params).has_value());
    }
    struct Case {
        const char* name;
        const char* sql;
        std::int64_t changed;
    };
    // The cases run in this order on one table. CREATE TABLE follows a delete that changed one
    // row, and SQLite's own change counter is not reset by such a statement, so the expected 0
    // shows that the earlier count is not reported again.
    const Case cases[] = {
        {"update of all", "UPDATE t SET i = i + 1", 3},
        {"update of none", "UPDATE t SET i = 0 WHERE id > 10", 0},
        {"delete of one", "DELETE FROM t WHERE id = 2", 1},
        {"a statement without rows", "CREATE TABLE u (x BIGINT)", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto changed = m_db->execute(c.sql);
        ASSERT_TRUE(changed.has_value()) << changed.error().text();
        EXPECT_EQ(*changed, c.changed);
    }
    // A statement that yields no rows may also go through query(): the result is then empty, not
    // an error.
    auto none = m_db->query("DELETE FROM t WHERE id = 99");
    ASSERT_TRUE(none.has_value());
    EXPECT_EQ(none->size(), 0u);
}

TEST_P(ConnectionTest, AScriptRunsEachOfItsStatements) {
    // The semicolon inside the quoted text must not end its statement, and the comment must not
    // disturb the one after it. The update comes last, so row 2 holding 20 shows that it ran after
    // both inserts.
    auto ran = m_db->executeScript(
        "INSERT INTO t (id, s) VALUES (1, 'one');\n"
        "-- a comment between statements\n"
        "INSERT INTO t (id, s) VALUES (2, 'two; still text');\n"
        "UPDATE t SET i = id * 10;");
    ASSERT_TRUE(ran.has_value()) << ran.error().text();
    auto rows = m_db->query("SELECT id, i, s FROM t ORDER BY id");
    ASSERT_TRUE(rows.has_value());
    ASSERT_EQ(rows->size(), 2u);
    EXPECT_EQ(rows->at(1).values, (std::vector<Value>{std::int64_t{2}, std::int64_t{20},
                                                      std::string("two; still text")}));
}

TEST_P(ConnectionTest, CommitKeepsAndRollbackDrops) {
    // This connection sees committed rows only, while m_db also counts the writes of its own open
    // transaction. Comparing the two tells what was really kept.
    auto other = connectTo(m_url);
    ASSERT_NE(other, nullptr);

    ASSERT_TRUE(m_db->begin().has_value());
    ASSERT_TRUE(m_db->execute("INSERT INTO t (id) VALUES (1)").has_value());
    ASSERT_TRUE(m_db->commit().has_value());
    EXPECT_EQ(count(*other), 1);

    ASSERT_TRUE(m_db->begin().has_value());
    ASSERT_TRUE(m_db->execute("INSERT INTO t (id) VALUES (2)").has_value());
    EXPECT_EQ(count(*m_db), 2);  // the transaction sees its own write
    ASSERT_TRUE(m_db->rollback().has_value());
    EXPECT_EQ(count(*m_db), 1);
    EXPECT_EQ(count(*other), 1);
}

// Two writers that each read the next id and then insert it: the second waits for the first
// to end, as SQLite's writers do, so both ids are taken and neither insert fails.
TEST_P(ConnectionTest, TransactionsTakeTurns) {
    auto other = connectTo(m_url);
    ASSERT_NE(other, nullptr);
    // MAX over an empty table is null; COALESCE makes it 0, so the first id is 1.
    const auto nextId = [](Connection& db) -> std::expected<std::int64_t, Error> {
        auto rows = db.query("SELECT COALESCE(MAX(id), 0) + 1 FROM t");
        if (!rows) return std::unexpected(rows.error());
        return std::get<std::int64_t>(rows->at(0).values.at(0));
    };
    const auto insert = [](Connection& db, std::int64_t id) {
        const Value params[] = {id};
        return db.execute("INSERT INTO t (id) VALUES ($1)", params);
    };

    // The first transaction is open and has read its id before the thread starts. If the second
    // could read before this one commits, it would get id 1 too and its insert would break the
    // primary key.
    ASSERT_TRUE(m_db->begin().has_value());
    auto first = nextId(*m_db);
    ASSERT_TRUE(first.has_value()) << first.error().text();
    // Written only by the thread and read only after join(), so it needs no lock.
    std::optional<Error> secondFailure;
    std::thread second([&] {
        // The inner lambda lets each step return early with its error, leaving one place that
        // stores it and rolls back.
        auto done = [&]() -> std::expected<void, Error> {
            if (auto begun = other->begin(); !begun) return begun;
            auto id = nextId(*other);
            if (!id) return std::unexpected(id.error());
            if (auto inserted = insert(*other, *id); !inserted)
                return std::unexpected(inserted.error());
            return other->commit();
        }();
        if (!done) {
            secondFailure = done.error();
            (void)other->rollback();
        }
    });
    // The results are kept and checked only after join(): an ASSERT returning from here would
    // destroy a thread still joinable, which ends the whole program. The commit is also what lets
    // the second writer go on.
    auto inserted = insert(*m_db, *first);
    auto committed = m_db->commit();
    second.join();
    ASSERT_TRUE(inserted.has_value()) << inserted.error().text();
    ASSERT_TRUE(committed.has_value()) << committed.error().text();
    EXPECT_FALSE(secondFailure.has_value()) << secondFailure->text();
    EXPECT_EQ(count(*m_db), 2);
}

TEST_P(ConnectionTest, TransactionCallsOutOfTurnAreRefused) {
    // No transaction is open yet, so there is nothing to commit or roll back and both calls must
    // report it.
    EXPECT_FALSE(m_db->commit().has_value());
    EXPECT_FALSE(m_db->rollback().has_value());
    ASSERT_TRUE(m_db->begin().has_value());
    // A second begin() is refused without harm to the transaction already open, which the commit
    // after it shows.
    EXPECT_FALSE(m_db->begin().has_value());
    ASSERT_TRUE(m_db->commit().has_value());
    ASSERT_TRUE(m_db->begin().has_value());
    ASSERT_TRUE(m_db->rollback().has_value());
}

// A write that failed half-way is never kept: the transaction it was part of fails to commit
// and leaves nothing behind, and the connection goes on working.
TEST_P(ConnectionTest, AFailedStatementSpoilsItsTransaction) {
    ASSERT_TRUE(m_db->begin().has_value());
    ASSERT_TRUE(m_db->execute("INSERT INTO t (id, s) VALUES (1, 'kept?')").has_value());
    // The repeated id breaks the primary key. PostgreSQL then aborts the whole transaction, while
    // SQLite by itself would undo just this statement and let the first insert be committed; both
    // must refuse the commit here.
    auto duplicate = m_db->execute("INSERT INTO t (id, s) VALUES (1, 'again')");
    ASSERT_FALSE(duplicate.has_value());
    auto committed = m_db->commit();
    ASSERT_FALSE(committed.has_value());
    EXPECT_NE(committed.error().text().find("rolled back"), std::string::npos)
        << committed.error().text();
    EXPECT_EQ(count(*m_db), 0);

    // No rollback() came in between, so the refused commit must itself have ended the transaction
    // for this begin() to succeed.
    ASSERT_TRUE(m_db->begin().has_value());
    ASSERT_TRUE(m_db->execute("INSERT INTO t (id) VALUES (2)").has_value());
    ASSERT_TRUE(m_db->commit().has_value());
    EXPECT_EQ(count(*m_db), 1);
}

TEST_P(ConnectionTest, FailuresAreOneLineNamingTheProblem) {
    struct Case {
        const char* name;
        const char* sql;
        const char* mentions;
    };
    // The duplicate key case inserts 7 twice within one statement, so it fails without needing a
    // row from before.
    const Case cases[] = {
        {"missing table", "SELECT * FROM no_such_table", "no_such_table"},
        {"syntax", "SELEC 1", "SELEC"},
        {"duplicate key", "INSERT INTO t (id) VALUES (7), (7)", "t"},
        {"missing column", "SELECT nothing_here FROM t", "nothing_here"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto failed = m_db->query(c.sql);
        ASSERT_FALSE(failed.has_value());
        const std::string& text = failed.error().text();
        EXPECT_EQ(text.find('\n'), std::string::npos) << text;
        EXPECT_TRUE(text.starts_with("database: ")) << text;
        EXPECT_NE(text.find(c.mentions), std::string::npos) << text;
    }
    // The first statement is valid and the second is not, so the error must come from a later
    // statement of the script and name its table.
    auto script =
        m_db->executeScript("INSERT INTO t (id) VALUES (8); SELECT * FROM still_missing;");
    ASSERT_FALSE(script.has_value());
    EXPECT_NE(script.error().text().find("still_missing"), std::string::npos)
        << script.error().text();
}

// Without the build flag the PostgreSQL branch of SetUp() has no code and would leave m_url empty,
// so that engine must be left out of the list as well.
constexpr Engine kEngines[] = {
    Engine::Sqlite,
#ifdef VELTRO_CATALOGUE_POSTGRES
    Engine::Postgres,
#endif
};

INSTANTIATE_TEST_SUITE_P(Engines, ConnectionTest, ::testing::ValuesIn(kEngines),
                         [](const auto& engine) { return engineName(engine.param); });

}  // namespace
}  // namespace veltro::catalogue::db
