/*
 * Recovers interrupted extractions before it lists the folder, since a listing made first could
 * show what the recovery then changes.
 */
#include "addons/installed_scan.h"

#include "addons/addon_journal.h"
#include "util/addon_scan.h"

namespace veltro {

std::vector<TocInfo> scanInstalled(const std::string& addonsDir) {
    recoverInterruptedExtractions(addonsDir);
    auto scanned = ListAddons(addonsPattern(addonsDir));
    return scanned ? std::move(*scanned) : std::vector<TocInfo>();
}

}  // namespace veltro
