/*
 * Turns rows of the sources table into SourceRecords and back. The full reads share one column
 * list, which recordFrom takes apart by position, so the two have to change together. A row is
 * found by its kind and by its id with both sides lowered; writes run inside the store's
 * inTransaction, and add looks for an existing row in the same transaction that inserts the new
 * one. Errors come back as unexpected values, while a row that is not there is an ordinary answer.
 */
#include "catalogue/sync/source_store.h"

namespace veltro::catalogue {
namespace {

using db::Row;
using db::Value;

// recordFrom reads these by index, from kind at 0 to added at 12, so a column put in the middle
// shifts the ones after it. The trailing space lets callers append WHERE or ORDER BY directly.
constexpr std::string_view kColumns =
    "SELECT kind, id, category, prerelease, given_name, addon_name, page_url, etag, "
    "last_success, last_error, last_version, last_try_failed, added FROM sources ";

// A double is cut toward zero (2.9 gives 2); a value that is no number gives 0 instead of an
// error.
std::int64_t integer(const Value& value) {
    if (const auto* i = std::get_if<std::int64_t>(&value)) return *i;
    if (const auto* d = std::get_if<double>(&value)) return static_cast<std::int64_t>(*d);
    return 0;
}

std::string text(const Value& value) {
    if (const auto* s = std::get_if<std::string>(&value)) return *s;
    return {};
}

SourceRecord recordFrom(const Row& row) {
    const auto& v = row.values;
    SourceRecord r;
    r.kind = sources::sourceKindFromName(text(v[0])).value_or(sources::SourceKind::GitHub);
    r.id = text(v[1]);
    // No category is not the same as category 0, so the empty value is told apart here, before
    // integer() would turn it into 0.
    if (!std::holds_alternative<std::monostate>(v[2])) r.category = integer(v[2]);
    r.prerelease = integer(v[3]) != 0;
    r.givenName = text(v[4]);
    r.addonName = text(v[5]);
    r.pageUrl = text(v[6]);
    r.etag = text(v[7]);
    r.lastSuccess = integer(v[8]);
    r.lastError = text(v[9]);
    r.lastVersion = text(v[10]);
    r.lastTryFailed = integer(v[11]) != 0;
    r.added = integer(v[12]);
    return r;
}

Value category(const SourceRecord& r) {
    if (!r.category) return std::monostate{};
    return *r.category;
}

Value flag(bool value) { return std::int64_t{value ? 1 : 0}; }

}  // namespace

std::expected<std::vector<SourceRecord>, Error> SourceStore::all() {
    auto rows = m_store.connection().query(std::string(kColumns) + "ORDER BY added, kind, id");
    if (!rows) return std::unexpected(rows.error());
    std::vector<SourceRecord> out;
    for (const auto& row : *rows) out.push_back(recordFrom(row));
    return out;
}

std::expected<std::optional<SourceRecord>, Error> SourceStore::find(sources::SourceKind kind,
                                                                    std::string_view id) {
    const Value params[] = {std::string(sources::sourceKindName(kind)), std::string(id)};
    auto rows = m_store.connection().query(
        std::string(kColumns) + "WHERE kind = $1 AND LOWER(id) = LOWER($2)", params);
    if (!rows) return std::unexpected(rows.error());
    if (rows->empty()) return std::nullopt;
    return recordFrom(rows->front());
}

std::expected<bool, Error> SourceStore::add(const SourceRecord& r) {
    bool added = false;
    auto done = m_store.inTransaction([&]() -> std::expected<void, Error> {
        auto existing = find(r.kind, r.id);
        if (!existing) return std::unexpected(existing.error());
        // find ignores letter case, so adding Owner/Repo beside a stored owner/repo of the same
        // kind ends here: success, with added still false.
        if (*existing) return {};
        const Value params[] = {std::string(sources::sourceKindName(r.kind)),
                                r.id,
                                category(r),
                                flag(r.prerelease),
                                r.givenName,
                                r.added};
        // The add-on's name, the page, the tag and the results of earlier tries are not inserted
        // even when the record holds them; those columns take the table's defaults.
        auto put = m_store.connection().execute(
            "INSERT INTO sources (kind, id, category, prerelease, given_name, added) VALUES ($1, "
            "$2, $3, $4, $5, $6)",
            params);
        if (!put) return std::unexpected(put.error());
        added = true;
        return {};
    });
    if (!done) return std::unexpected(done.error());
    return added;
}

std::expected<void, Error> SourceStore::update(std::string_view storedId, const SourceRecord& r) {
    const Value params[] = {std::string(sources::sourceKindName(r.kind)),
                            std::string(storedId),
                            r.id,
                            category(r),
                            flag(r.prerelease),
                            r.givenName,
                            r.addonName,
                            r.pageUrl,
                            r.etag,
                            r.lastSuccess,
                            r.lastError,
                            r.lastVersion,
                            flag(r.lastTryFailed)};
    // $2 is the id the row has now and $3 the one it gets, so a rename is a single statement. The
    // added column is not set: a source keeps the time by which all() sorts first.
    auto done = m_store.inTransaction([&]() -> std::expected<void, Error> {
        auto put = m_store.connection().execute(
            "UPDATE sources SET id = $3, category = $4, prerelease = $5, given_name = $6, "
            "addon_name = $7, page_url = $8, etag = $9, last_success = $10, last_error = $11, "
            "last_version = $12, last_try_failed = $13 WHERE kind = $1 AND LOWER(id) = "
            "LOWER($2)",
            params);
        if (!put) return std::unexpected(put.error());
        return {};
    });
    if (!done) return std::unexpected(done.error());
    return {};
}

std::expected<bool, Error> SourceStore::remove(sources::SourceKind kind, std::string_view id) {
    const Value params[] = {std::string(sources::sourceKindName(kind)), std::string(id)};
    std::int64_t gone = 0;
    auto done = m_store.inTransaction([&]() -> std::expected<void, Error> {
        auto removed = m_store.connection().execute(
            "DELETE FROM sources WHERE kind = $1 AND LOWER(id) = LOWER($2)", params);
        if (!removed) return std::unexpected(removed.error());
        // The number of deleted rows has to leave through a captured variable, since the lambda's
        // own result tells only success or failure.
        gone = *removed;
        return {};
    });
    if (!done) return std::unexpected(done.error());
    return gone > 0;
}

// Several sources may name the same add-on; the earliest added one that has a page wins. With one
// added at 100 without a page and one at 200 with a page, the second's page is the answer. The
// add-on's name is compared without LOWER, unlike an id.
std::expected<std::string, Error> SourceStore::pageOfAddon(std::string_view addonName) {
    const Value params[] = {std::string(addonName)};
    auto rows = m_store.connection().query(
        "SELECT page_url FROM sources WHERE addon_name = $1 AND page_url <> '' ORDER BY added "
        "LIMIT 1",
        params);
    if (!rows) return std::unexpected(rows.error());
    if (rows->empty()) return std::string();
    return text(rows->front().values[0]);
}

}  // namespace veltro::catalogue
