/*
 * Finds out which installed add-ons have a newer version online. The service's records become a
 * map keyed by folded name, which is then matched against the installed entries, and marked
 * entries move to the front.
 */
#include "main/check_list.h"

#include <algorithm>

#include "base/unicode_text.h"
#include "main/app.h"
#include "util/logger.h"

namespace veltro {

std::expected<std::optional<CheckList>, Error> getCheckListByNames(
    App& app, std::span<const TocInfo> installed) {
    auto reply = app.catalogue.getListByNames(installed);
    // No reply is a success without a list, which `markEntries` gets as null and leaves the
    // entries alone.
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
    // Of two records whose names fold to the same key, the later one stays.
    for (const OnlineAddon& record : records) map.insert_or_assign(addonKey(record.Name), record);
    return map;
}

void markEntries(std::vector<TocInfo>& list, const CheckList* checkList) {
    if (checkList == nullptr) return;
    for (TocInfo& entry : list) {
        const auto found = checkList->find(addonKey(entry.Name));
        // Installed version 5 against 5 online is skipped; against 6 it is marked.
        if (found == checkList->end() || entry.Ferrule_Version >= found->second.Version) continue;
        entry.NeedUpdate = true;
        entry.OnLinePath = found->second.Path;
        entry.OnLineVersion = found->second.Version;
    }
}

void orderByUpdate(std::vector<TocInfo>& list) {
    // Stable, so each half keeps its order: a, B, c, D with B and D marked becomes B, D, a, c.
    std::stable_partition(list.begin(), list.end(),
                          [](const TocInfo& entry) { return entry.NeedUpdate; });
}

}  // namespace veltro
