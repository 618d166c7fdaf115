#pragma once

#include <expected>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "model/catalogue_records.h"
#include "service/catalogue_client.h"
#include "util/toc_info.h"

namespace veltro {

// The update map: catalogue records keyed by add-on name without regard to letter case
// (addonKey).
using CheckList = std::map<std::string, OnlineAddon>;

// Asks the catalogue which of the installed add-ons have newer versions. An empty list
// sends nothing and answers no map. A transport or decoding error is logged and answered;
// a refusal is not a failure: whatever records came back are used.
std::expected<std::optional<CheckList>, Error> getCheckListByNames(
    const CatalogueClient& catalogue, std::span<const TocInfo> installed);

// The key by which add-on names match without regard to letter case: the name's simple
// case folding, the same comparison as the catalogue rows' "已安装" mark, so that the
// update map, the install check and the rows never disagree about which names are equal.
std::string addonKey(std::string_view name);

// The update map of an answer: each record under its key, a later record replacing an
// earlier one of the same key.
CheckList checkListFrom(std::span<const OnlineAddon> records);

// Marks every entry that the map holds a newer version for. Marks are only ever set: an
// entry keeps them until it is replaced by a freshly read record.
void markEntries(std::vector<TocInfo>& list, const CheckList* checkList);

// Entries with an update first, then the others, each group keeping its order.
void orderByUpdate(std::vector<TocInfo>& list);

// Two entries are the same add-on when everything read from the .toc file agrees; the
// update marks do not count, since a re-read meanwhile may have set them afresh.
bool sameRecord(TocInfo a, TocInfo b);

// After an update of `name`: the first entry of that name becomes the freshly read record
// (unmarked), the other entries of that name lose their marks, and the name leaves the
// update map.
void recordUpdated(std::vector<TocInfo>& list, std::optional<CheckList>& checkList,
                   std::string_view name, TocInfo updated);

// After a deletion: the entry that is the same record as `removed` leaves the list and its
// name the update map. Found by its record, never by a position, nor by its folder alone,
// which a second .toc file in the same folder shares.
void recordDeleted(std::vector<TocInfo>& list, std::optional<CheckList>& checkList,
                   const TocInfo& removed);

}  // namespace veltro
