/*
 * Picks the list entries that an update works on, treating entries with equal addonKey as one
 * add-on; the answers point into the caller's list, so they last only as long as it does.
 */
#include "addons/update_choice.h"

#include <set>
#include <string>

#include "addons/check_list.h"

namespace veltro {

std::vector<const TocInfo*> markedAddons(std::span<const TocInfo> list) {
    std::vector<const TocInfo*> chosen;
    std::set<std::string> seen;
    for (const TocInfo& entry : list) {
        // NeedUpdate is tested first, so an unmarked entry never claims its key and a later marked
        // one still counts.
        if (entry.NeedUpdate && seen.insert(addonKey(entry.Name)).second) chosen.push_back(&entry);
    }
    return chosen;
}

const TocInfo* markedEntry(std::span<const TocInfo> list, std::string_view name) {
    const std::string key = addonKey(name);
    for (const TocInfo& entry : list) {
        if (entry.NeedUpdate && addonKey(entry.Name) == key) return &entry;
    }
    return nullptr;
}

}  // namespace veltro
