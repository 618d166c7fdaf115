/*
 * Checks that a path has one holder at a time until it is released, that a cancellation belongs to
 * the current claim, and that simultaneous claims from several threads produce a single winner.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <string>
#include <vector>

#include "addons/active_downloads.h"

namespace veltro {
namespace {

TEST(ActiveDownloads, HoldsAPathUntilItIsReleased) {
    ActiveDownloads downloads;
    EXPECT_TRUE(downloads.claim("/tmp/veltro-download/A.zip"));
    EXPECT_FALSE(downloads.claim("/tmp/veltro-download/A.zip"));
    EXPECT_TRUE(downloads.claim("/tmp/veltro-download/B.zip"));
    downloads.release("/tmp/veltro-download/A.zip");
    EXPECT_TRUE(downloads.claim("/tmp/veltro-download/A.zip"));
}

TEST(ActiveDownloads, ACancellationLastsUntilTheHolderReleases) {
    ActiveDownloads updating;
    EXPECT_FALSE(updating.cancel("/g/AddOns/Foo"));  // nobody holds it: nothing to give up
    EXPECT_FALSE(updating.cancelled("/g/AddOns/Foo"));
    ASSERT_TRUE(updating.claim("/g/AddOns/Foo"));
    ASSERT_TRUE(updating.claim("/g/AddOns/Bar"));
    EXPECT_TRUE(updating.cancel("/g/AddOns/Foo"));
    EXPECT_TRUE(updating.cancelled("/g/AddOns/Foo"));
    // Bar is held as well, so this shows that a cancellation reaches only the path it names.
    EXPECT_FALSE(updating.cancelled("/g/AddOns/Bar"));
    updating.release("/g/AddOns/Foo");
    EXPECT_FALSE(updating.cancelled("/g/AddOns/Foo"));
    // The next holder must not inherit the cancellation meant for the previous one.
    ASSERT_TRUE(updating.claim("/g/AddOns/Foo"));
    EXPECT_FALSE(updating.cancelled("/g/AddOns/Foo"));
}

TEST(ActiveDownloads, GivesAPathToOneOfManyClaimingAtOnce) {
    ActiveDownloads downloads;
    std::promise<void> go;
    std::shared_future<void> start = go.get_future().share();
    std::vector<std::future<bool>> claims;
    for (int i = 0; i < 8; ++i) {
        // The async policy forces real threads; deferred tasks would run one after another inside
        // get() and never compete. Each waits on its own copy of the shared future, so the claims
        // begin close together.
        claims.push_back(std::async(std::launch::async, [&downloads, start] {
            start.wait();
            return downloads.claim("/tmp/veltro-download/Same.zip");
        }));
    }
    go.set_value();
    int granted = 0;
    for (auto& claim : claims) granted += claim.get() ? 1 : 0;
    EXPECT_EQ(granted, 1);
}

}  // namespace
}  // namespace veltro
