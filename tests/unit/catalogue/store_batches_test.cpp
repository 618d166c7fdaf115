// The store asks for many add-ons in a few queries: a list of hundreds of add-ons, or the
// names query's hundreds of names, must not cost a query each.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "catalogue/db/migrations.h"
#include "catalogue/store/store.h"
#include "temp_dir.h"

namespace veltro::catalogue {
namespace {

// Passes every call on to the real connection and counts the queries.
class CountingConnection final : public db::Connection {
  public:
    // Owns the real connection but only refers to the counter, which must therefore outlive it.
    CountingConnection(std::unique_ptr<db::Connection> real, int& queries)
        : m_real(std::move(real)), m_queries(queries) {}
    db::Engine engine() const override { return m_real->engine(); }
    std::expected<std::vector<db::Row>, Error> query(std::string_view sql,
                                                     std::span<const db::Value> params) override {
        // Counted before the call, so a query that fails counts too. Statements sent through
        // execute or executeScript are not counted.
        ++m_queries;
        return m_real->query(sql, params);
    }
    std::expected<std::int64_t, Error> execute(std::string_view sql,
                                               std::span<const db::Value> params) override {
        return m_real->execute(sql, params);
    }
    std::expected<void, Error> executeScript(std::string_view sql) override {
        return m_real->executeScript(sql);
    }
    std::expected<void, Error> begin() override { return m_real->begin(); }
    std::expected<void, Error> commit() override { return m_real->commit(); }
    std::expected<void, Error> rollback() override { return m_real->rollback(); }

  private:
    std::unique_ptr<db::Connection> m_real;
    int& m_queries;
};

// More than two batches of 100, so the store has to split the work into 100, 100 and 50.
constexpr int kAddons = 250;

class StoreBatches : public ::testing::Test {
  protected:
    // The schema is made on the bare connection, which is then moved into the counting one and on
    // into the store. From there on, the store's queries are counted.
    void SetUp() override {
        auto connection = db::open("sqlite:" + (m_dir / "catalogue.db").string());
        ASSERT_TRUE(connection.has_value());
        ASSERT_TRUE(db::migrate(**connection).has_value());
        m_store = std::make_unique<Store>(
            std::make_unique<CountingConnection>(std::move(*connection), m_queries));
        const StoredFile archive{std::string(64, 'a'), 10, "archive"};
        ASSERT_TRUE(m_store->putFile(archive).has_value());
        // One transaction for all the add-ons: the first one that cannot be saved ends the loop,
        // and its error is reported below.
        auto filled = m_store->inTransaction([&]() -> std::expected<void, Error> {
            for (int i = 1; i <= kAddons; ++i) {
                Addon a;
                a.name = "Addon" + std::to_string(i);
                a.brief = "背包 " + std::to_string(i);
                a.version = i;
                a.createTime = i;
                a.archiveSha256 = archive.sha256;
                // Two categories each, one from 1 to 3 and one of 10 or 11: add-on 7 gets 2 and
                // 11. The smaller number comes first, which is also the order in which the store
                // lists them.
                a.categories = {i % 3 + 1, 10 + i % 2};
                if (auto saved = m_store->saveAddon(a); !saved) {
                    return std::unexpected(saved.error());
                }
            }
            return {};
        });
        ASSERT_TRUE(filled.has_value()) << filled.error().text();
        // Queries made while filling the store do not count towards a test's limit.
        m_queries = 0;
    }

    // "name: categories" of each add-on, the categories as the store lists them.
    static std::vector<std::string> listed(const std::vector<Addon>& addons) {
        std::vector<std::string> out;
        for (const auto& a : addons) {
            std::string line = a.name + ":";
            for (auto c : a.categories) line += " " + std::to_string(c);
            out.push_back(line);
        }
        return out;
    }
    // Works the categories out again by the rule used in SetUp, so number 7 gives "Addon7: 2 11".
    // The numbers must come in the order in which the store is expected to list the add-ons.
    static std::vector<std::string> expected(const std::vector<int>& numbers) {
        std::vector<std::string> out;
        for (int i : numbers) {
            const int a = i % 3 + 1, b = 10 + i % 2;
            out.push_back("Addon" + std::to_string(i) + ": " + std::to_string(a) + " " +
                          std::to_string(b));
        }
        return out;
    }

    test::TempDir m_dir;
    // Declared before the store, so that it is still there when the store and its counting
    // connection are destroyed.
    int m_queries = 0;
    std::unique_ptr<Store> m_store;
};

TEST_F(StoreBatches, ListsHundredsOfAddonsWithTheirCategoriesInAFewQueries) {
    auto found = m_store->searchAddons("背包");
    ASSERT_TRUE(found.has_value()) << found.error().text();
    std::vector<int> all;
    for (int i = 1; i <= kAddons; ++i) all.push_back(i);
    // The brief of every add-on holds the keyword, so all 250 come back, in the order they were
    // saved. An order by name would put Addon10 before Addon2.
    EXPECT_EQ(listed(*found), expected(all));
    EXPECT_LE(m_queries, 4);  // the rows, then the categories 100 add-ons a query
}

TEST_F(StoreBatches, FindsTheVersionsOfHundredsOfNamesInAFewQueries) {
    // Every other add-on, in a letter case of the client's own, one twice, and names the
    // catalogue does not know.
    std::vector<std::string> names;
    std::vector<std::string> wanted;
    for (int i = 2; i <= kAddons; i += 2) {
        names.push_back("ADDON" + std::to_string(i));
        // Found names come back as lower-case keys with their version, so ADDON2 gives "addon2 2",
        // and they follow the order of the add-ons' numbers.
        wanted.push_back("addon" + std::to_string(i) + " " + std::to_string(i));
    }
    // Stands after 125 other names, in the second hundred, while ADDON2 is in the first. It must
    // be listed once even though the two may fall into different batches.
    names.push_back("addon2");
    for (int i = 0; i < 60; ++i) names.push_back("Unknown" + std::to_string(i));
    auto found = m_store->addonVersionsByNameKeys(names);
    ASSERT_TRUE(found.has_value()) << found.error().text();
    std::vector<std::string> got;
    for (const auto& v : *found) got.push_back(v.nameKey + " " + std::to_string(v.version));
    EXPECT_EQ(got, wanted);
    EXPECT_LE(m_queries, 2);  // 186 names, 100 a query
}

TEST_F(StoreBatches, ReadsHundredsOfAddonsByIdInAFewQueries) {
    std::vector<std::int64_t> ids;
    std::vector<int> wanted;
    // Asked from 250 down to 1 in steps of three, 84 ids in all. In the fresh database an add-on's
    // id equals its number, as ids are given from 1 in the order of saving.
    for (int i = kAddons; i >= 1; i -= 3) ids.push_back(i);
    // Each id is put at the front, which turns the descending list around: the store is expected
    // to answer by rising id, whatever order it was asked in. This is done before the repeated and
    // unknown ids are added, as neither may show in the result.
    for (auto id : ids) wanted.insert(wanted.begin(), static_cast<int>(id));
    ids.push_back(ids.front());    // asked twice, listed once
    ids.push_back(kAddons + 100);  // no such add-on
    auto found = m_store->addonsByIds(ids);
    ASSERT_TRUE(found.has_value()) << found.error().text();
    EXPECT_EQ(listed(*found), expected(wanted));
    EXPECT_LE(m_queries, 2);  // 85 ids: one query for the rows, one for their categories
}

TEST_F(StoreBatches, AsksNothingForNothing) {
    auto versions = m_store->addonVersionsByNameKeys({});
    auto addons = m_store->addonsByIds({});
    ASSERT_TRUE(versions.has_value());
    ASSERT_TRUE(addons.has_value());
    // Empty input is a success with an empty result, and the database is not asked at all.
    EXPECT_EQ(versions->size() + addons->size(), 0u);
    EXPECT_EQ(m_queries, 0);
}

}  // namespace
}  // namespace veltro::catalogue
