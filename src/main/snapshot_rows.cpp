/*
 * Turns snapshot summaries into the JSON text behind the restore dialog's rows. snapshotRowsJson
 * builds one object per summary and takes the add-on and size texts from the two helpers above it.
 */
#include "main/snapshot_rows.h"

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "main/settings_restore.h"

namespace veltro {

std::string addonsText(const std::vector<std::string>& addons) {
    constexpr std::size_t kShown = 3;
    std::string text;
    for (std::size_t i = 0; i < addons.size() && i < kShown; ++i) {
        if (i) text += "、";
        text += addons[i];
    }
    // The number counts all the add-ons, not just those left out: five named A to E read "A、B、C 等
    // 5 个".
    if (addons.size() > kShown) text += fmt::format(" 等 {} 个", addons.size());
    return text;
}

std::string sizeText(std::uint64_t bytes) {
    constexpr std::uint64_t kKiB = 1024;
    if (bytes < kKiB) return fmt::format("{} B", bytes);
    const double value = static_cast<double>(bytes);
    // Units step by 1024, so 1536 bytes read "1.5 KB". MB is the largest unit: 2 GiB reads "2048.0
    // MB".
    if (bytes < kKiB * kKiB) return fmt::format("{:.1f} KB", value / kKiB);
    return fmt::format("{:.1f} MB", value / (kKiB * kKiB));
}

std::string snapshotRowsJson(const std::vector<SnapshotSummary>& snapshots) {
    nlohmann::json rows = nlohmann::json::array();
    for (const SnapshotSummary& s : snapshots) {
        rows.push_back({
            {"id", s.id},
            {"time", manifestLocalTime(s.manifest.time)},
            {"operation", operationWords(s.manifest.operation)},
            {"addons", addonsText(s.manifest.addons)},
            {"files", s.manifest.files.size()},
            {"size", sizeText(s.bytes)},
        });
    }
    // Names come from files anyone may write: bytes that are not UTF-8 are shown replaced.
    return rows.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace veltro
