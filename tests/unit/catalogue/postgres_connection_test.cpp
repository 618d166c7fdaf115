#include "catalogue/db/postgres_connection.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "postgres_server.h"

namespace veltro::catalogue::db {
namespace {

using test::PostgresServer;

TEST(PostgresUrl, MessagesShowItWithoutPasswordOrQuery) {
    struct Case {
        const char* name;
        const char* url;
        const char* shown;
    };
    const Case cases[] = {
        {"no password", "postgresql://veltro@db.example:5432/catalogue",
         "postgresql://veltro@db.example:5432/catalogue"},
        {"password", "postgresql://veltro:s3cret@db.example:5432/catalogue",
         "postgresql://veltro@db.example:5432/catalogue"},
        {"short scheme", "postgres://veltro:s3cret@db.example/catalogue",
         "postgres://veltro@db.example/catalogue"},
        {"password holding @ and /", "postgresql://veltro:a@b/c@db.example/catalogue",
         "postgresql://veltro@db.example/catalogue"},
        {"password in the query", "postgresql://db.example/catalogue?user=v&password=s3cret",
         "postgresql://db.example/catalogue"},
        {"no user", "postgresql://db.example:5432/catalogue",
         "postgresql://db.example:5432/catalogue"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(redactedPostgresUrl(c.url), c.shown);
    }
}

TEST(PostgresConnection, FailuresToConnectAreOneLineWithoutThePassword) {
    struct Case {
        const char* name;
        const char* url;
        const char* mentions;
    };
    // Port 1 on loopback: nothing listens there.
    const Case cases[] = {
        {"refused", "postgresql://veltro:hunter2-secret@127.0.0.1:1/catalogue",
         "postgresql://veltro@127.0.0.1:1/catalogue"},
        {"password in the query", "postgresql://127.0.0.1:1/catalogue?password=hunter2-secret",
         "127.0.0.1"},
        {"bad escape beside the password",
         "postgresql://veltro:hunter2-secret%zz@127.0.0.1:1/catalogue",
         "postgresql://veltro@127.0.0.1:1/catalogue"},
        {"unknown parameter", "postgresql://veltro:hunter2-secret@127.0.0.1:1/catalogue?colour=red",
         "colour"},
        {"not PostgreSQL", "mysql://veltro:hunter2-secret@127.0.0.1/catalogue",
         "not a PostgreSQL URL"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto connection = openPostgres(c.url);
        ASSERT_FALSE(connection.has_value());
        const std::string& text = connection.error().text();
        EXPECT_EQ(text.find("hunter2"), std::string::npos) << text;
        EXPECT_EQ(text.find('\n'), std::string::npos) << text;
        EXPECT_NE(text.find(c.mentions), std::string::npos) << text;
    }
}

// The cases below share the test program's server and restart it.
class PostgresServerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (auto why = PostgresServer::missingReason(); !why.empty()) GTEST_SKIP() << why;
        std::string error;
        m_server = PostgresServer::shared(&error);
        ASSERT_NE(m_server, nullptr) << error;
        auto url = m_server->createDatabase();
        ASSERT_TRUE(url.has_value()) << url.error();
        m_url = *url;
        auto connection = openPostgres(m_url);
        ASSERT_TRUE(connection.has_value()) << connection.error().text();
        m_db = std::move(*connection);
        ASSERT_TRUE(m_db->executeScript("CREATE TABLE t (id BIGINT PRIMARY KEY)").has_value());
    }

    std::int64_t count() {
        auto rows = m_db->query("SELECT COUNT(*) FROM t");
        EXPECT_TRUE(rows.has_value()) << rows.error().text();
        return rows ? std::get<std::int64_t>(rows->at(0).values.at(0)) : -1;
    }

    PostgresServer* m_server = nullptr;
    std::string m_url;
    std::unique_ptr<Connection> m_db;
};

TEST_F(PostgresServerTest, AMissingDatabaseIsNamed) {
    auto connection = openPostgres(m_server->url("no_such_database"));
    ASSERT_FALSE(connection.has_value());
    EXPECT_NE(connection.error().text().find("\"no_such_database\" does not exist"),
              std::string::npos)
        << connection.error().text();
}

// The turn-taking of writers rests on one advisory lock per database, held by each open
// transaction and by nothing else.
TEST_F(PostgresServerTest, AnOpenTransactionHoldsTheWriteLock) {
    auto other = openPostgres(m_url);
    ASSERT_TRUE(other.has_value()) << other.error().text();
    const auto held = [&]() -> std::int64_t {
        auto rows = (*other)->query(
            "SELECT COUNT(*) FROM pg_locks WHERE locktype = 'advisory' AND granted");
        EXPECT_TRUE(rows.has_value()) << rows.error().text();
        return rows ? std::get<std::int64_t>(rows->at(0).values.at(0)) : -1;
    };
    EXPECT_EQ(held(), 0);
    ASSERT_TRUE(m_db->begin().has_value());
    EXPECT_EQ(held(), 1);
    ASSERT_TRUE(m_db->commit().has_value());
    EXPECT_EQ(held(), 0);
    ASSERT_TRUE(m_db->begin().has_value());
    ASSERT_TRUE(m_db->rollback().has_value());
    EXPECT_EQ(held(), 0);
}

TEST_F(PostgresServerTest, AStatementAfterARestartReachesTheNewServer) {
    struct Case {
        const char* name;
        PostgresServer::Shutdown how;
    };
    const Case cases[] = {
        {"after a clean shutdown", PostgresServer::Shutdown::Fast},
        {"after a crash", PostgresServer::Shutdown::Immediate},
    };
    std::int64_t id = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Value first[] = {++id};
        ASSERT_TRUE(m_db->execute("INSERT INTO t (id) VALUES ($1)", first).has_value());
        auto restarted = m_server->restart(c.how);
        ASSERT_TRUE(restarted.has_value()) << restarted.error();
        const Value second[] = {++id};
        auto inserted = m_db->execute("INSERT INTO t (id) VALUES ($1)", second);
        ASSERT_TRUE(inserted.has_value()) << inserted.error().text();
        EXPECT_EQ(count(), id);
        // And a transaction begun right after a restart.
        ASSERT_TRUE(m_server->restart(c.how).has_value());
        const Value third[] = {++id};
        ASSERT_TRUE(m_db->begin().has_value());
        ASSERT_TRUE(m_db->execute("INSERT INTO t (id) VALUES ($1)", third).has_value());
        ASSERT_TRUE(m_db->commit().has_value());
        EXPECT_EQ(count(), id);
    }
}

// Opening the connection again in the middle of a transaction would run the rest of it
// outside one; so the transaction fails whole and the connection comes back after it.
TEST_F(PostgresServerTest, ATransactionCutByARestartIsNotKept) {
    ASSERT_TRUE(m_db->begin().has_value());
    ASSERT_TRUE(m_db->execute("INSERT INTO t (id) VALUES (1)").has_value());
    ASSERT_TRUE(m_server->restart().has_value());
    auto cut = m_db->execute("INSERT INTO t (id) VALUES (2)");
    ASSERT_FALSE(cut.has_value());
    EXPECT_NE(cut.error().text().find("lost"), std::string::npos) << cut.error().text();
    auto committed = m_db->commit();
    ASSERT_FALSE(committed.has_value());
    EXPECT_EQ(count(), 0);

    ASSERT_TRUE(m_db->begin().has_value());
    ASSERT_TRUE(m_db->execute("INSERT INTO t (id) VALUES (3)").has_value());
    ASSERT_TRUE(m_server->restart().has_value());
    EXPECT_TRUE(m_db->rollback().has_value());
    EXPECT_EQ(count(), 0);
}

TEST_F(PostgresServerTest, AStoppedServerFailsEachCallUntilItIsBack) {
    m_server->stop();
    for (int attempt = 0; attempt < 2; ++attempt) {
        SCOPED_TRACE(attempt);
        auto failed = m_db->query("SELECT 1");
        ASSERT_FALSE(failed.has_value());
        EXPECT_EQ(failed.error().text().find('\n'), std::string::npos) << failed.error().text();
        EXPECT_NE(failed.error().text().find(m_url), std::string::npos) << failed.error().text();
    }
    ASSERT_TRUE(m_server->restart().has_value());
    auto answered = m_db->query("SELECT 1");
    ASSERT_TRUE(answered.has_value()) << answered.error().text();
    EXPECT_EQ(answered->at(0).values, std::vector<Value>{std::int64_t{1}});
}

}  // namespace
}  // namespace veltro::catalogue::db
