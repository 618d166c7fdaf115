// The signed links' memory of tokens the database found valid: held for a second, then asked
// again; never more than its limit.
#include <gtest/gtest.h>

#include <string>

#include "catalogue/http/token_cache.h"

namespace veltro::catalogue {
namespace {

TEST(TokenCache, HoldsATokenForItsHoldThenAsksAgain) {
    TokenCache cache(1000);
    EXPECT_FALSE(cache.validLately("t1", 5000)) << "never checked";
    cache.remember("t1", 5000);
    struct Case {
        const char* name;
        std::int64_t nowMs;
        bool held;
    };
    const Case cases[] = {
        {"at once", 5000, true},
        {"within the hold", 5999, true},
        {"the clock set back", 4999, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TokenCache fresh(1000);
        fresh.remember("t1", 5000);
        EXPECT_EQ(fresh.validLately("t1", c.nowMs), c.held);
    }
    EXPECT_TRUE(cache.validLately("t1", 5999));
    EXPECT_FALSE(cache.validLately("t1", 6000)) << "the hold is over";
    EXPECT_FALSE(cache.validLately("t1", 5500)) << "forgotten once over, not held again";
    EXPECT_FALSE(cache.validLately("t2", 5500)) << "another token";
    EXPECT_FALSE(cache.validLately("", 5500));
}

TEST(TokenCache, KeepsAtMostItsLimit) {
    TokenCache cache(1000, 2);
    cache.remember("a", 1000);
    cache.remember("b", 1500);
    // Full: the one whose hold is over makes room.
    cache.remember("c", 2200);
    EXPECT_FALSE(cache.validLately("a", 2200));
    EXPECT_TRUE(cache.validLately("b", 2200));
    EXPECT_TRUE(cache.validLately("c", 2200));
    // Full of held ones: they are dropped and asked of the database again.
    cache.remember("d", 2300);
    EXPECT_FALSE(cache.validLately("b", 2300));
    EXPECT_TRUE(cache.validLately("d", 2300));
}

TEST(TokenCache, AZeroHoldRemembersNothing) {
    TokenCache cache(0);
    cache.remember("t", 1000);
    EXPECT_FALSE(cache.validLately("t", 1000));
}

}  // namespace
}  // namespace veltro::catalogue
