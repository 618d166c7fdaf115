/*
 * Works out which installed add-ons have a newer version in the online catalogue and keeps that
 * result current. Catalogue records become a map keyed by case-folded name, which marks the list
 * entries that can then be moved to the front. After an update or a deletion, the list and the map
 * are changed together.
 */
#include "addons/check_list.h"

#include <algorithm>

#include "base/unicode_text.h"
#include "util/logger.h"

namespace veltro {

// An absent reply is a success holding no list, while a reply that reports failure is logged and
// returned as an error.
std::expected<std::optional<CheckList>, Error> getCheckListByNames(
    const CatalogueClient& catalogue, std::span<const TocInfo> installed) {
    auto reply = catalogue.getListByNames(installed);
    if (!reply) return std::optional<CheckList>();
    if (reply->failed()) {
        log::error(reply->firstError().text());
        return std::unexpected(reply->firstError());
    }
    return std::optional<CheckList>(checkListFrom(reply->envelope.Data));
}

std::string addonKey(std::string_view name) { return unicode::caseFold(name); }

CheckList checkListFrom(std::span<const OnlineAddon> records) {
    CheckList map;
    // When two records fold to the same key, such as "Foo" and "FOO", the later one wins.
    for (const OnlineAddon& record : records) map.insert_or_assign(addonKey(record.Name), record);
    return map;
}

void markEntries(std::vector<TocInfo>& list, const CheckList* checkList) {
    if (checkList == nullptr) return;
    for (TocInfo& entry : list) {
        const auto found = checkList->find(addonKey(entry.Name));
        // Only a strictly newer record marks an entry: installed 2 against online 3 does, 3
        // against 3 does not.
        if (found == checkList->end() || entry.Ferrule_Version >= found->second.Version) continue;
        entry.NeedUpdate = true;
        entry.OnLinePath = found->second.Path;
        entry.OnLineVersion = found->second.Version;
    }
}

void orderByUpdate(std::vector<TocInfo>& list) {
    // Stable, so entries keep their relative order within both groups.
    std::stable_partition(list.begin(), list.end(),
                          [](const TocInfo& entry) { return entry.NeedUpdate; });
}

// Takes copies because it blanks the update marks before comparing; an entry marked after the
// caller copied it still matches.
bool sameRecord(TocInfo a, TocInfo b) {
    for (TocInfo* t : {&a, &b}) {
        t->NeedUpdate = false;
        t->OnLinePath.clear();
        t->OnLineVersion = 0;
    }
    return a == b;
}

void recordUpdated(std::vector<TocInfo>& list, std::optional<CheckList>& checkList,
                   std::string_view name, TocInfo updated) {
    // Computed before any entry is overwritten, so `name` may refer to a name inside `list`.
    const std::string key = addonKey(name);
    bool replaced = false;
    for (TocInfo& entry : list) {
        if (addonKey(entry.Name) != key) continue;
        if (!replaced) {
            entry = std::move(updated);
            replaced = true;
            continue;
        }
        // The add-on's other entries came with the same download: none offers it again.
        entry.NeedUpdate = false;
        entry.OnLinePath.clear();
        entry.OnLineVersion = 0;
    }
    // Without this, a later markEntries with the same map could offer the update again.
    if (checkList) checkList->erase(key);
}

void recordDeleted(std::vector<TocInfo>& list, std::optional<CheckList>& checkList,
                   const TocInfo& removed) {
    if (checkList) checkList->erase(addonKey(removed.Name));
    // Removes at most the first equal entry; duplicates stay.
    const auto same = std::find_if(list.begin(), list.end(),
                                   [&](const TocInfo& e) { return sameRecord(e, removed); });
    if (same != list.end()) list.erase(same);
}

}  // namespace veltro
