/*
 * Turns environment variables into retention limits and builds the user's snapshot store from
 * them, which the removal of leftovers also uses. A limit starts at its RetentionLimits default
 * and is overwritten just when its variable gives a usable number. The environment is read again
 * whenever a store is made.
 */
#include "addons/snapshot_settings.h"

#include <cstdlib>
#include <optional>
#include <string_view>

#include "addons/restore_leftovers.h"
#include "addons/user_data_folder.h"
#include "util/decimal.h"
#include "util/logger.h"

namespace veltro {
namespace {

// A non-negative decimal integer from the environment, or nothing when unset or empty.
std::optional<std::int64_t> count(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') return std::nullopt;
    const auto parsed = parseDecimal(value);
    if (!parsed || *parsed < 0) {
        log::info("{}={} is not a non-negative whole number; the default is used", name, value);
        return std::nullopt;
    }
    return parsed;
}

}  // namespace

RetentionLimits retentionSettings() {
    RetentionLimits limits;
    if (auto keep = count("VELTRO_SNAPSHOT_KEEP")) limits.keepNewest = std::size_t(*keep);
    // The upper bound keeps the arithmetic far from overflow: 36500 days make 876000 hours.
    if (auto days = count("VELTRO_SNAPSHOT_DAYS"); days && *days <= 100 * 365)
        limits.keepYounger = std::chrono::hours(24 * *days);
    // 2^40 MiB shifted left by 20 is 2^60 bytes, which still fits 64 bits.
    if (auto mib = count("VELTRO_SNAPSHOT_MAX_MB"); mib && *mib <= (std::int64_t{1} << 40))
        limits.maxBytes = std::uint64_t(*mib) << 20;
    return limits;
}

SnapshotStore userSnapshotStore() { return SnapshotStore(snapshotsFolder(), retentionSettings()); }

void removeSnapshotLeftovers(const std::string& gameFolder) {
    const std::size_t folders = userSnapshotStore().removeLeftovers();
    const std::size_t temporaries = removeRestoreLeftovers(gameFolder);
    if (folders + temporaries > 0)
        log::info("removed what cut-short snapshots ({}) and restores ({}) left behind", folders,
                  temporaries);
}

}  // namespace veltro
