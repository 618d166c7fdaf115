// The pool of stores that serve's request threads share: never more leases than its bound at
// once, every write seen by the others.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include "catalogue/db/migrations.h"
#include "catalogue/http/store_pool.h"
#include "temp_dir.h"

namespace veltro::catalogue {
namespace {

TEST(StorePool, LendsAtMostItsBoundAtOnceAcrossThreads) {
    veltro::test::TempDir dir;
    const std::string url = "sqlite:" + (dir / "pool.db").string();
    StorePool pool(url, 2);
    {
        // Held in a block of its own, so that this lease is back before the threads start; kept,
        // it would take one of the two.
        auto first = pool.lease();
        ASSERT_TRUE(first.has_value()) << first.error().text();
        ASSERT_TRUE(db::migrate((*first)->connection()).has_value());
    }
    constexpr int kThreads = 8;
    constexpr int kRounds = 25;
    std::atomic<int> inUse = 0;
    std::atomic<int> most = 0;
    std::atomic<int> failures = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int r = 0; r < kRounds; ++r) {
                auto store = pool.lease();
                if (!store) {
                    ++failures;
                    continue;
                }
                const int now = ++inUse;
                int seen = most.load();
                // Raises the maximum without a lock. A failed exchange loads the newer value into
                // `seen`, so the loop ends once another thread has recorded as much or more.
                while (now > seen && !most.compare_exchange_weak(seen, now)) {
                }
                const std::string path = "/" + std::to_string(t) + "/" + std::to_string(r);
                if (!(*store)->putSitePage(path, "page")) ++failures;
                // Counted down before the lease goes back at the end of the round, so the count
                // never exceeds the leases really held.
                --inUse;
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_LE(most.load(), 2);
    auto store = pool.lease();
    ASSERT_TRUE(store.has_value());
    auto rows = (*store)->connection().query("SELECT COUNT(*) FROM site_pages");
    ASSERT_TRUE(rows.has_value());
    // Each thread and round writes a path of its own, so no write replaces another: 8 * 25 makes
    // 200 rows.
    EXPECT_EQ(rows->front().values[0], db::Value(std::int64_t{kThreads * kRounds}));
}

}  // namespace
}  // namespace veltro::catalogue
