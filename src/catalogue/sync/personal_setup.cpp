/*
 * Fills a catalogue with add-on sources, from a given list or, at a first start, from the
 * compiled-in one along with the built-in categories. preparePersonalCatalogue calls importSources
 * inside its own transaction, which the inner one joins, so categories, sources and the mark that
 * the work is done are committed together or not at all.
 */
#include "catalogue/sync/personal_setup.h"

#include <set>

#include "catalogue/sources/starting_list.h"
#include "catalogue/sync/category_map.h"
#include "catalogue/sync/source_store.h"

namespace veltro::catalogue {
namespace {

constexpr std::string_view kPreparedSetting = "personal_prepared";

}  // namespace

std::expected<int, Error> importSources(Store& store, std::span<const sources::SourceLine> lines,
                                        const Clock& clock) {
    int added = 0;
    SourceStore table(store);
    auto done = store.inTransaction([&]() -> std::expected<void, Error> {
        // Read once, so all sources of one import carry the same time.
        const std::int64_t now = clock();
        for (const auto& line : lines) {
            SourceRecord record;
            record.kind = line.kind;
            record.id = line.id;
            record.category = line.category;
            record.added = now;
            auto put = table.add(record);
            if (!put) return std::unexpected(put.error());
            // Only new sources count: five lines with two already there give 3.
            added += *put ? 1 : 0;
        }
        return {};
    });
    if (!done) return std::unexpected(done.error());
    return added;
}

std::expected<bool, Error> preparePersonalCatalogue(Store& store, const Clock& clock) {
    auto lines = sources::parseSourceList(sources::startingSourceList());
    if (!lines) return std::unexpected(Error("the starting list: " + lines.error().text()));
    bool first = false;
    auto done = store.inTransaction([&]() -> std::expected<void, Error> {
        auto prepared = store.setting(kPreparedSetting);
        if (!prepared) return std::unexpected(prepared.error());
        // Any stored value counts as prepared; its text isn't compared.
        if (*prepared) return {};
        first = true;
        auto known = store.categories();
        if (!known) return std::unexpected(known.error());
        std::set<std::int64_t> ids;
        for (const auto& c : *known) ids.insert(c.id);
        for (const auto& c : builtInCategories()) {
            // A category already stored under this id isn't replaced by the built-in one.
            if (ids.contains(c.id)) continue;
            if (auto put = store.putCategory(c); !put) return put;
        }
        if (auto added = importSources(store, *lines, clock); !added) {
            return std::unexpected(added.error());
        }
        // After a rollback this mark is missing too, so the next call does all the work again.
        auto marked = store.settingOrPut(kPreparedSetting, "1");
        if (!marked) return std::unexpected(marked.error());
        return {};
    });
    if (!done) return std::unexpected(done.error());
    return first;
}

}  // namespace veltro::catalogue
