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
    CountingConnection(std::unique_ptr<db::Connection> real, int& queries)
        : m_real(std::move(real)), m_queries(queries) {}
    db::Engine engine() const override { return m_real->engine(); }
    std::expected<std::vector<db::Row>, Error> query(std::string_view sql,
                                                     std::span<const db::Value> params) override {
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

constexpr int kAddons = 250;

class StoreBatches : public ::testing::Test {
  protected:
    void SetUp() override {
        auto connection = db::open("sqlite:" + (m_dir / "catalogue.db").string());
        ASSERT_TRUE(connection.has_value());
        ASSERT_TRUE(db::migrate(**connection).has_value());
        m_store = std::make_unique<Store>(
            std::make_unique<CountingConnection>(std::move(*connection), m_queries));
        const StoredFile archive{std::string(64, 'a'), 10, "archive"};
        ASSERT_TRUE(m_store->putFile(archive).has_value());
        auto filled = m_store->inTransaction([&]() -> std::expected<void, Error> {
            for (int i = 1; i <= kAddons; ++i) {
                Addon a;
                a.name = "Addon" + std::to_string(i);
                a.brief = "背包 " + std::to_string(i);
                a.version = i;
                a.createTime = i;
                a.archiveSha256 = archive.sha256;
                a.categories = {i % 3 + 1, 10 + i % 2};
                if (auto saved = m_store->saveAddon(a); !saved) {
                    return std::unexpected(saved.error());
                }
            }
            return {};
        });
        ASSERT_TRUE(filled.has_value()) << filled.error().text();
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
    int m_queries = 0;
    std::unique_ptr<Store> m_store;
};

TEST_F(StoreBatches, ListsHundredsOfAddonsWithTheirCategoriesInAFewQueries) {
    auto found = m_store->searchAddons("背包");
    ASSERT_TRUE(found.has_value()) << found.error().text();
    std::vector<int> all;
    for (int i = 1; i <= kAddons; ++i) all.push_back(i);
    EXPECT_EQ(listed(*found), expected(all));
    EXPECT_LE(m_queries, 4);  // the rows, then the categories 100 add-ons a query
}

TEST_F(StoreBatches, FindsHundredsOfNamesInAFewQueries) {
    // Every other add-on, in a letter case of the client's own, some twice, and names the
    // catalogue does not know.
    std::vector<std::string> names;
    std::vector<int> wanted;
    for (int i = 2; i <= kAddons; i += 2) {
        names.push_back("ADDON" + std::to_string(i));
        wanted.push_back(i);
    }
    names.push_back("addon2");
    for (int i = 0; i < 60; ++i) names.push_back("Unknown" + std::to_string(i));
    auto found = m_store->addonsByNameKeys(names);
    ASSERT_TRUE(found.has_value()) << found.error().text();
    EXPECT_EQ(listed(*found), expected(wanted));
    EXPECT_LE(m_queries, 6);  // 185 names: two batches, each with its categories
}

TEST_F(StoreBatches, FindsNoAddonForNoName) {
    auto found = m_store->addonsByNameKeys({});
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(listed(*found), std::vector<std::string>{});
}

}  // namespace
}  // namespace veltro::catalogue
