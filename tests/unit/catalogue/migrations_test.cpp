// Migrations on each engine: from nothing, from an older schema, and a newer schema refused.
#include <gtest/gtest.h>

#include "catalogue/db/migrations.h"
#include "store_engines.h"

namespace veltro::catalogue::db {
namespace {

constexpr Migration kV1[] = {
    {1, "CREATE TABLE things (id BIGINT PRIMARY KEY, label TEXT NOT NULL);"}};
constexpr Migration kV2[] = {
    {1, "CREATE TABLE things (id BIGINT PRIMARY KEY, label TEXT NOT NULL);"},
    // Added and back-filled, so version 1's queries keep working.
    {2,
     "ALTER TABLE things ADD COLUMN shown BIGINT NOT NULL DEFAULT 1;"
     "UPDATE things SET shown = 0 WHERE label = '';"}};
constexpr Migration kBroken[] = {
    {1, "CREATE TABLE things (id BIGINT PRIMARY KEY, label TEXT NOT NULL);"},
    {2, "CREATE TABLE half (id BIGINT); THIS IS NOT SQL;"}};

using Version = std::expected<std::int64_t, Error>;
using Applied = std::expected<int, Error>;

class MigrationsOnEngine : public ::testing::TestWithParam<catalogue::test::EngineFactory> {
  protected:
    void SetUp() override {
        if (!GetParam().unavailable.empty()) GTEST_SKIP() << GetParam().unavailable;
    }
};

TEST_P(MigrationsOnEngine, FromNothingToThisBuild) {
    auto db = GetParam().open();
    ASSERT_TRUE(db);
    EXPECT_EQ(schemaVersion(*db), Version(0));
    auto applied = migrate(*db);
    ASSERT_TRUE(applied.has_value()) << applied.error().text();
    EXPECT_EQ(*applied, static_cast<int>(builtInMigrations().size()));
    EXPECT_EQ(migrate(*db), Applied(0));
    EXPECT_TRUE(checkSchema(*db, builtInMigrations()).has_value());
}

TEST_P(MigrationsOnEngine, OlderSchemaIsBroughtUpWithItsRows) {
    auto db = GetParam().open();
    ASSERT_TRUE(db);
    ASSERT_EQ(migrate(*db, kV1), Applied(1));
    ASSERT_TRUE(db->execute("INSERT INTO things (id, label) VALUES (1, ''), (2, 'x')"));
    EXPECT_FALSE(checkSchema(*db, kV2).has_value());
    EXPECT_EQ(migrate(*db, kV2), Applied(1));
    auto rows = db->query("SELECT id, shown FROM things ORDER BY id");
    ASSERT_TRUE(rows.has_value());
    ASSERT_EQ(rows->size(), 2u);
    EXPECT_EQ(rows->at(0).values[1], Value(std::int64_t{0}));
    EXPECT_EQ(rows->at(1).values[1], Value(std::int64_t{1}));
}

TEST_P(MigrationsOnEngine, NewerSchemaIsRefusedWithOneLine) {
    auto db = GetParam().open();
    ASSERT_TRUE(db);
    ASSERT_EQ(migrate(*db, kV2), Applied(2));
    auto refused = migrate(*db, kV1);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().text(),
              "the database's schema is version 2, newer than this program's 1; run a newer "
              "veltro-catalogue");
    EXPECT_FALSE(checkSchema(*db, kV1).has_value());
}

TEST_P(MigrationsOnEngine, AFailedMigrationLeavesTheVersionBefore) {
    auto db = GetParam().open();
    ASSERT_TRUE(db);
    EXPECT_FALSE(migrate(*db, kBroken).has_value());
    EXPECT_EQ(schemaVersion(*db), Version(1));
    EXPECT_FALSE(db->query("SELECT id FROM half").has_value());
}

INSTANTIATE_TEST_SUITE_P(Engines, MigrationsOnEngine,
                         ::testing::ValuesIn(catalogue::test::storeEngines()),
                         [](const auto& param) { return param.param.name; });

}  // namespace
}  // namespace veltro::catalogue::db
