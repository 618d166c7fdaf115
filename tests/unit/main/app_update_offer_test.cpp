/*
 * Checks how an update's version code and force flag, set against the app's own version code,
 * decide between no offer, an optional one and a forced one.
 */
#include <gtest/gtest.h>

#include "main/app_update_check.h"

namespace veltro {
namespace {

TEST(UpdateOffer, ComparesTheVersionCodeAndReadsAnyNonZeroForceUpAsForced) {
    struct Case {
        const char* name;
        std::int64_t versionCode;
        std::int8_t forceUp;
        UpdateOffer offer;
    };
    const Case cases[] = {
        {"the same version", 1403, 0, UpdateOffer::None},
        {"the same version marked forced", 1403, 1, UpdateOffer::None},
        {"an older version", 1402, 1, UpdateOffer::None},
        {"no data: version 0", 0, 0, UpdateOffer::None},
        {"newer, optional", 1404, 0, UpdateOffer::Optional},
        {"newer, forced", 1404, 1, UpdateOffer::Forced},
        {"newer, negative forceUp", 1404, -1, UpdateOffer::Forced},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Update update;
        update.VersionCode = c.versionCode;
        update.ForceUp = c.forceUp;
        EXPECT_EQ(updateOffer(update), c.offer);
    }
    // The cases above are written around 1403, with 1402 as older and 1404 as newer. When the
    // app's version code is raised, they have to move along with this number.
    EXPECT_EQ(appVersionCode, 1403);
}

}  // namespace
}  // namespace veltro
