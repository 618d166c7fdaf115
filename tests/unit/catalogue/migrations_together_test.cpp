// Instances started together on one fresh database: each migration runs once, and every
// instance finds this build's schema; the maintenance lock has one holder at a time.
#include <gtest/gtest.h>

#include <latch>
#include <thread>
#include <vector>

#include "catalogue/db/maintenance_lock.h"
#include "catalogue/db/migrations.h"
#include "store_engines.h"

namespace veltro::catalogue::db {
namespace {

class MigrationsTogether : public ::testing::TestWithParam<catalogue::test::EngineFactory> {
  protected:
    void SetUp() override {
        if (!GetParam().unavailable.empty()) GTEST_SKIP() << GetParam().unavailable;
    }
};

TEST_P(MigrationsTogether, EachMigrationRunsOnceWhenInstancesStartAtOnce) {
    constexpr int kInstances = 8;
    const std::string url = GetParam().freshUrl();
    ASSERT_FALSE(url.empty());
    // Each instance has its own connection, as separate processes would.
    std::vector<std::unique_ptr<Connection>> connections;
    for (int i = 0; i < kInstances; ++i) {
        auto opened = open(url);
        ASSERT_TRUE(opened.has_value()) << opened.error().text();
        connections.push_back(std::move(*opened));
    }
    std::vector<std::expected<int, Error>> results(kInstances, 0);
    std::latch start(kInstances);
    std::vector<std::thread> instances;
    for (int i = 0; i < kInstances; ++i) {
        instances.emplace_back([&, i] {
            start.arrive_and_wait();
            results[static_cast<std::size_t>(i)] =
                migrate(*connections[static_cast<std::size_t>(i)]);
        });
    }
    for (auto& instance : instances) instance.join();
    int applied = 0;
    for (const auto& result : results) {
        ASSERT_TRUE(result.has_value()) << result.error().text();
        applied += *result;
    }
    EXPECT_EQ(applied, static_cast<int>(builtInMigrations().size()));
    auto rows =
        connections[0]->query("SELECT COUNT(*), COUNT(DISTINCT version) FROM schema_migrations");
    ASSERT_TRUE(rows.has_value()) << rows.error().text();
    EXPECT_EQ(rows->at(0).values.at(0),
              Value(static_cast<std::int64_t>(builtInMigrations().size())));
    EXPECT_EQ(rows->at(0).values.at(1),
              Value(static_cast<std::int64_t>(builtInMigrations().size())));
    for (auto& connection : connections) {
        EXPECT_TRUE(checkSchema(*connection, builtInMigrations()).has_value());
    }
}

TEST_P(MigrationsTogether, OneInstanceAtATimeHoldsTheMaintenanceLock) {
    const std::string url = GetParam().freshUrl();
    ASSERT_FALSE(url.empty());
    auto first = open(url);
    auto second = open(url);
    ASSERT_TRUE(first.has_value() && second.has_value());
    const bool shared = (*first)->engine() == Engine::Postgres;
    {
        auto held = MaintenanceLock::tryTake(**first);
        ASSERT_TRUE(held.has_value()) << held.error().text();
        ASSERT_TRUE(held->has_value());
        auto other = MaintenanceLock::tryTake(**second);
        ASSERT_TRUE(other.has_value()) << other.error().text();
        // One SQLite database belongs to one process, whose work takes turns by itself.
        EXPECT_EQ(other->has_value(), !shared);
    }
    auto after = MaintenanceLock::tryTake(**second);
    ASSERT_TRUE(after.has_value()) << after.error().text();
    EXPECT_TRUE(after->has_value());
}

INSTANTIATE_TEST_SUITE_P(Engines, MigrationsTogether,
                         ::testing::ValuesIn(catalogue::test::storeEngines()),
                         [](const auto& engine) { return engine.param.name; });

}  // namespace
}  // namespace veltro::catalogue::db
