/*
 * Keeps the catalogue in an SQL database: values go out as numbered parameters, and rows come back
 * through integer() and text() into plain records. Reads of whole add-ons share one path,
 * addonQuery, which runs a fixed column list with the caller's clause and then fetches the
 * categories in batches. Writes of several statements run in inTransaction, which can nest; there
 * a record is replaced by deleting and inserting it. Errors are returned as values, and a single
 * record that is not found is an empty optional. Search keys are worked out when an add-on is
 * saved, so lookups must fold their input the same way.
 */
#include "catalogue/store/store.h"

#include <algorithm>
#include <map>
#include <set>
#include <string>

#include "base/unicode_text.h"

namespace veltro::catalogue {
namespace {

using db::Row;
using db::Value;

// Takes a number in whichever form the value holds it. A double is cut toward zero, 2.9 to 2. Text
// is read by stoll, which stops after the leading digits, so "12x" gives 12; text without a number
// or beyond 64 bits throws and gives 0 through the catch. Null and blobs give 0 as well.
std::int64_t integer(const Value& value) {
    if (const auto* i = std::get_if<std::int64_t>(&value)) return *i;
    if (const auto* d = std::get_if<double>(&value)) return static_cast<std::int64_t>(*d);
    if (const auto* s = std::get_if<std::string>(&value)) {
        try {
            return std::stoll(*s);
        } catch (...) {
            return 0;
        }
    }
    return 0;
}

// A blob gives its raw bytes and an integer its decimal digits. Null and doubles give an empty
// string, so a column read this way cannot tell null from empty.
std::string text(const Value& value) {
    if (const auto* s = std::get_if<std::string>(&value)) return *s;
    if (const auto* b = std::get_if<db::Blob>(&value)) return b->bytes;
    if (const auto* i = std::get_if<std::int64_t>(&value)) return std::to_string(*i);
    return {};
}

Value nullable(const std::string& value) {
    if (value.empty()) return std::monostate{};
    return value;
}

// LIKE's own characters in a needle are matched as themselves.
std::string likePattern(std::string_view needle) {
    // The wildcards at both ends make it a substring match: "50%" becomes "%50\%%", where the
    // backslash makes the inner percent sign a plain one. The query has to name the backslash in
    // its ESCAPE clause, as searchAddons does. An empty needle gives "%%", which matches any text.
    std::string pattern = "%";
    for (char ch : needle) {
        if (ch == '%' || ch == '_' || ch == '\\') pattern.push_back('\\');
        pattern.push_back(ch);
    }
    pattern.push_back('%');
    return pattern;
}

// addonFrom reads these columns by position, so the two change together. The left join keeps an
// add-on whose archive hash is null or has no files row, with size 0. The trailing space lets
// addonQuery append its clause directly.
constexpr std::string_view kAddonColumns =
    "SELECT a.id, a.name, a.title, a.topic_id, a.depand_id, a.interface_version, a.author, "
    "a.type, a.version, a.create_time, a.brief, a.pv, a.is_nice, a.recommended, "
    "a.archive_sha256, COALESCE(f.size, 0), COALESCE(a.cover_sha256, ''), a.page "
    "FROM addons a LEFT JOIN files f ON f.sha256 = a.archive_sha256 ";

Addon addonFrom(const Row& row) {
    const auto& v = row.values;
    Addon a;
    a.id = integer(v[0]);
    a.name = text(v[1]);
    a.title = text(v[2]);
    a.topicId = integer(v[3]);
    a.depandId = integer(v[4]);
    a.interfaceVersion = integer(v[5]);
    a.author = text(v[6]);
    a.type = text(v[7]);
    a.version = integer(v[8]);
    a.createTime = integer(v[9]);
    a.brief = text(v[10]);
    a.pv = integer(v[11]);
    a.isNice = integer(v[12]);
    a.recommended = integer(v[13]) != 0;
    a.archiveSha256 = text(v[14]);
    a.archiveSize = integer(v[15]);
    a.coverSha256 = text(v[16]);
    a.page = text(v[17]);
    return a;
}

// Lists of keys go to the database this many at a time, the last batch padded with its own
// final key (a repeated key changes no IN list), so one prepared statement serves any count.
constexpr std::size_t kBatch = 100;

// "($1, $2, ..., $count)"
std::string parameterList(std::size_t count) {
    std::string list = "(";
    for (std::size_t i = 1; i <= count; ++i) {
        if (i > 1) list += ", ";
        list += "$" + std::to_string(i);
    }
    return list + ")";
}

// Calls run for up to 100 keys at a time and stops at the first failure. With 250 keys it runs
// three times, the last time with keys 200 to 249 followed by 50 copies of key 249. With no keys
// run is not called at all, so batch.back() has an element to copy whenever it is reached.
std::expected<void, Error> inBatches(
    const std::vector<Value>& keys,
    const std::function<std::expected<void, Error>(std::span<const Value>)>& run) {
    for (std::size_t start = 0; start < keys.size(); start += kBatch) {
        std::vector<Value> batch(
            keys.begin() + static_cast<std::ptrdiff_t>(start),
            keys.begin() + static_cast<std::ptrdiff_t>(std::min(keys.size(), start + kBatch)));
        batch.resize(kBatch, batch.back());
        if (auto done = run(batch); !done) return done;
    }
    return {};
}

Account accountFrom(const Row& row) {
    const auto& v = row.values;
    Account a;
    a.id = integer(v[0]);
    a.name = text(v[1]);
    a.passwordHash = text(v[2]);
    a.legacySalt = text(v[3]);
    a.legacyDigest = text(v[4]);
    a.legacyIterations = integer(v[5]);
    a.disabled = integer(v[6]) != 0;
    a.created = integer(v[7]);
    return a;
}

// accountFrom reads these columns by index, so their order must match it; callers append ORDER BY
// or WHERE after the trailing space.
constexpr std::string_view kAccountColumns =
    "SELECT id, name, password_hash, legacy_salt, legacy_digest, legacy_iterations, disabled, "
    "created FROM accounts ";

}  // namespace

// Takes over the connection. The methods use it without a null check, so it must not be null.
Store::Store(std::unique_ptr<db::Connection> connection) : m_db(std::move(connection)) {}

// Only the outermost call begins and ends the transaction; a nested call just runs its work inside
// the one already open. A nested failure does not roll back by itself: the outer work has to
// return the error, since the outermost result alone chooses between commit and rollback. This
// lets a method such as saveAddon run alone or as one step of a larger write.
std::expected<void, Error> Store::inTransaction(
    const std::function<std::expected<void, Error>()>& work) {
    if (m_depth > 0) {
        ++m_depth;
        auto done = work();
        --m_depth;
        return done;
    }
    if (auto begun = m_db->begin(); !begun) return begun;
    m_depth = 1;
    auto done = work();
    // Reset before the commit or rollback, so the next call begins a new transaction even when the
    // commit fails.
    m_depth = 0;
    if (!done) {
        m_db->rollback();
        return done;
    }
    return m_db->commit();
}

std::expected<std::int64_t, Error> Store::write(std::string_view sql,
                                                std::span<const Value> params) {
    // A lone statement is its own transaction on both engines.
    return m_db->execute(sql, params);
}

// One more than the highest id, or 1 for an empty table, where MAX is null and COALESCE makes it
// 0. Once the row with the highest id is deleted, its number is given out again. Both callers ask
// inside the transaction that inserts the row. A table name cannot be a bound parameter, so it is
// joined into the SQL; the callers pass literals.
std::expected<std::int64_t, Error> Store::nextId(std::string_view table) {
    auto rows = m_db->query("SELECT COALESCE(MAX(id), 0) + 1 FROM " + std::string(table));
    if (!rows) return std::unexpected(rows.error());
    return rows->empty() ? 1 : integer(rows->front().values[0]);
}

std::expected<std::vector<Category>, Error> Store::categories() {
    auto rows = m_db->query(
        "SELECT id, turn, detail, name, app_name, parent FROM categories ORDER BY turn, id");
    if (!rows) return std::unexpected(rows.error());
    std::vector<Category> out;
    for (const auto& row : *rows) {
        const auto& v = row.values;
        out.push_back(
            {integer(v[0]), integer(v[1]), text(v[2]), text(v[3]), text(v[4]), integer(v[5])});
    }
    return out;
}

// Delete and insert cover both a new and a known id, and the transaction brings the old row back
// if the insert fails. addon_categories is not touched by these statements, so add-ons stay listed
// under a replaced category.
std::expected<void, Error> Store::putCategory(const Category& c) {
    return inTransaction([&]() -> std::expected<void, Error> {
        const Value id[] = {c.id};
        if (auto gone = m_db->execute("DELETE FROM categories WHERE id = $1", id); !gone) {
            return std::unexpected(gone.error());
        }
        const Value params[] = {c.id, c.turn, c.detail, c.name, c.appName, c.parent};
        auto put = m_db->execute(
            "INSERT INTO categories (id, turn, detail, name, app_name, parent) "
            "VALUES ($1, $2, $3, $4, $5, $6)",
            params);
        if (!put) return std::unexpected(put.error());
        return {};
    });
}

// The category's listings in addon_categories go with it, while the add-ons themselves stay. The
// result tells whether a category row was there; an unknown id gives false, not an error.
std::expected<bool, Error> Store::removeCategory(std::int64_t id) {
    bool removed = false;
    auto done = inTransaction([&]() -> std::expected<void, Error> {
        const Value params[] = {id};
        if (auto listed =
                m_db->execute("DELETE FROM addon_categories WHERE category_id = $1", params);
            !listed) {
            return std::unexpected(listed.error());
        }
        auto gone = m_db->execute("DELETE FROM categories WHERE id = $1", params);
        if (!gone) return std::unexpected(gone.error());
        removed = *gone > 0;
        return {};
    });
    if (!done) return std::unexpected(done.error());
    return removed;
}

// The clause may hold a WHERE, an ORDER BY or a LIMIT, and the add-ons come back in the order it
// sets. byId then leads from each row of the second query to its add-on's index in out. If no
// add-on is found, the second query is not sent.
std::expected<std::vector<Addon>, Error> Store::addonQuery(std::string_view where,
                                                           std::span<const Value> params) {
    auto rows = m_db->query(std::string(kAddonColumns) + std::string(where), params);
    if (!rows) return std::unexpected(rows.error());
    std::vector<Addon> out;
    out.reserve(rows->size());
    std::map<std::int64_t, std::size_t> byId;
    std::vector<Value> ids;
    for (const auto& row : *rows) {
        out.push_back(addonFrom(row));
        byId[out.back().id] = out.size() - 1;
        ids.emplace_back(out.back().id);
    }
    // The categories of every add-on found, a batch of ids a query, not one query each.
    static const std::string listed =
        "SELECT addon_id, category_id FROM addon_categories WHERE addon_id IN " +
        parameterList(kBatch) + " ORDER BY addon_id, category_id";
    auto done = inBatches(ids, [&](std::span<const Value> batch) -> std::expected<void, Error> {
        auto found = m_db->query(listed, batch);
        if (!found) return std::unexpected(found.error());
        for (const auto& c : *found) {
            // at() finds its key because the query asks only for ids taken from out. The ORDER BY
            // gives each add-on its categories in ascending order.
            out[byId.at(integer(c.values[0]))].categories.push_back(integer(c.values[1]));
        }
        return {};
    });
    if (!done) return std::unexpected(done.error());
    return out;
}

std::expected<std::vector<Addon>, Error> Store::addons() { return addonQuery("ORDER BY a.id", {}); }

std::expected<std::optional<Addon>, Error> Store::addonByName(std::string_view name) {
    const Value params[] = {std::string(name)};
    auto found = addonQuery("WHERE a.name = $1", params);
    if (!found) return std::unexpected(found.error());
    if (found->empty()) return std::nullopt;
    return std::move(found->front());
}

// If several add-ons share a topic, the ORDER BY makes the one with the lowest id the answer.
std::expected<std::optional<Addon>, Error> Store::addonByTopic(std::int64_t topicId) {
    const Value params[] = {topicId};
    auto found = addonQuery("WHERE a.topic_id = $1 ORDER BY a.id", params);
    if (!found) return std::unexpected(found.error());
    if (found->empty()) return std::nullopt;
    return std::move(found->front());
}

// Finds add-ons listed in the category or in its direct children; grandchildren are not followed.
// If category 5 has parent 2, asking for 2 covers both, asking for 5 only itself. The test on 0
// matters because 0 is the default parent: without it, asking for 0 would bring in the add-ons of
// every category whose parent is 0. IN gives an add-on once even when several of these categories
// list it.
std::expected<std::vector<Addon>, Error> Store::addonsInCategory(std::int64_t id) {
    const Value params[] = {id};
    return addonQuery(
        "WHERE a.id IN (SELECT ac.addon_id FROM addon_categories ac WHERE ac.category_id = $1 "
        "OR ($1 <> 0 AND ac.category_id IN (SELECT c.id FROM categories c WHERE c.parent = $1))) "
        "ORDER BY a.id",
        params);
}

std::expected<std::vector<Addon>, Error> Store::recommendedAddons() {
    return addonQuery("WHERE a.recommended <> 0 ORDER BY a.id", {});
}

std::expected<std::vector<Addon>, Error> Store::latestAddons(std::int64_t limit) {
    const Value params[] = {limit};
    return addonQuery("ORDER BY a.create_time DESC, a.id LIMIT $1", params);
}

// The needle must already be lower-cased the way unicode::toLower does it, since saveAddon writes
// search_text in that form and nothing here folds the needle.
std::expected<std::vector<Addon>, Error> Store::searchAddons(std::string_view lowerNeedle) {
    const Value params[] = {likePattern(lowerNeedle)};
    return addonQuery("WHERE a.search_text LIKE $1 ESCAPE '\\' ORDER BY a.id", params);
}

// Folds ASCII letters only, so "My-Addon" gives "my-addon" and the bytes of other letters stay as
// they are. saveAddon stores this form in name_key, and the lookups fold their argument with the
// same function. After a change to the rule, stored keys would no longer match until the add-ons
// are saved again.
std::string nameKey(std::string_view name) {
    std::string key(name);
    for (char& ch : key) {
        if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
    }
    return key;
}

std::expected<std::vector<Addon>, Error> Store::addonsByNameKey(std::string_view name) {
    const Value params[] = {nameKey(name)};
    return addonQuery("WHERE a.name_key = $1 ORDER BY a.id", params);
}

// Answers many names with a narrow query instead of full records. Folding into a set first makes
// "Foo" and "foo" one key, which keeps a key from landing in two batches and its rows from coming
// back twice. Names without an add-on are simply absent, and add-ons that share a key each give an
// entry.
std::expected<std::vector<AddonVersion>, Error> Store::addonVersionsByNameKeys(
    std::span<const std::string> names) {
    std::set<std::string> keys;
    for (const auto& name : names) keys.insert(nameKey(name));
    const std::vector<Value> params(keys.begin(), keys.end());
    static const std::string sql =
        "SELECT id, name_key, version FROM addons WHERE name_key IN " + parameterList(kBatch);
    std::vector<AddonVersion> out;
    auto done = inBatches(params, [&](std::span<const Value> batch) -> std::expected<void, Error> {
        auto rows = m_db->query(sql, batch);
        if (!rows) return std::unexpected(rows.error());
        for (const auto& row : *rows) {
            // The second value is the folded key, so a caller must fold its own name with nameKey
            // before comparing.
            out.push_back({integer(row.values[0]), text(row.values[1]), integer(row.values[2])});
        }
        return {};
    });
    if (!done) return std::unexpected(done.error());
    std::ranges::sort(out, {}, &AddonVersion::id);
    return out;
}

// The set drops repeated ids, which could otherwise fall into two batches and yield the same
// add-on twice. Unknown ids are left out without an error, and the result is sorted by id, not in
// the order asked for.
std::expected<std::vector<Addon>, Error> Store::addonsByIds(std::span<const std::int64_t> ids) {
    const std::set<std::int64_t> unique(ids.begin(), ids.end());
    const std::vector<Value> params(unique.begin(), unique.end());
    static const std::string where = "WHERE a.id IN " + parameterList(kBatch);
    std::vector<Addon> out;
    auto done = inBatches(params, [&](std::span<const Value> batch) -> std::expected<void, Error> {
        auto found = addonQuery(where, batch);
        if (!found) return std::unexpected(found.error());
        for (auto& addon : *found) out.push_back(std::move(addon));
        return {};
    });
    if (!done) return std::unexpected(done.error());
    std::ranges::sort(out, {}, &Addon::id);
    return out;
}

// A non-zero id replaces the row with that id. With id 0 the add-on takes over the id of one with
// the same name, or else gets one from nextId. Nothing is merged: pv and isNice, like the other
// stored fields, come from the passed record, so a caller who wants to keep old values must copy
// them in first. The archive size is not written, as it belongs to the files row.
std::expected<std::int64_t, Error> Store::saveAddon(const Addon& a) {
    std::int64_t id = a.id;
    auto done = inTransaction([&]() -> std::expected<void, Error> {
        if (id == 0) {
            auto existing = addonByName(a.name);
            if (!existing) return std::unexpected(existing.error());
            if (*existing) {
                id = (*existing)->id;
            } else {
                auto next = nextId("addons");
                if (!next) return std::unexpected(next.error());
                id = *next;
            }
        }
        // Listings go before the add-on's row and come back after it, so no listing stands without
        // its add-on in between.
        const Value key[] = {id};
        if (auto gone = m_db->execute("DELETE FROM addon_categories WHERE addon_id = $1", key);
            !gone) {
            return std::unexpected(gone.error());
        }
        if (auto gone = m_db->execute("DELETE FROM addons WHERE id = $1", key); !gone) {
            return std::unexpected(gone.error());
        }
        // The lower-cased forms the names query and the keyword search compare with.
        const Value params[] = {id,
                                a.name,
                                nameKey(a.name),
                                unicode::toLower(a.name + "\n" + a.title + "\n" + a.brief),
                                a.archiveSha256.empty() ? Value{} : Value{a.archiveSha256},
                                a.title,
                                a.topicId,
                                a.depandId,
                                a.interfaceVersion,
                                a.author,
                                a.type,
                                a.version,
                                a.createTime,
                                a.brief,
                                a.pv,
                                a.isNice,
                                std::int64_t{a.recommended ? 1 : 0},
                                nullable(a.coverSha256),
                                a.page};
        // The 19 parameters above follow this column order. search_text joins name, title and
        // brief with newlines, so a needle without a newline cannot match across two of them:
        // "Red" and "Fox" are stored on separate lines, and "redfox" does not find them. An empty
        // archive or cover hash goes in as null.
        auto put = m_db->execute(
            "INSERT INTO addons (id, name, name_key, search_text, archive_sha256, title, topic_id, "
            "depand_id, interface_version, author, type, version, create_time, brief, pv, is_nice, "
            "recommended, cover_sha256, page) VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, "
            "$11, "
            "$12, $13, $14, $15, $16, $17, $18, $19)",
            params);
        if (!put) return std::unexpected(put.error());
        for (auto category : a.categories) {
            const Value pair[] = {id, category};
            auto listed = m_db->execute(
                "INSERT INTO addon_categories (addon_id, category_id) VALUES ($1, $2)", pair);
            if (!listed) return std::unexpected(listed.error());
        }
        return {};
    });
    if (!done) return std::unexpected(done.error());
    return id;
}

// The listings are found through the add-on's name, so they must go while its row still exists;
// the other way round the subquery would find no id. The files row of its archive is not deleted
// here.
std::expected<bool, Error> Store::removeAddon(std::string_view name) {
    bool removed = false;
    auto done = inTransaction([&]() -> std::expected<void, Error> {
        const Value params[] = {std::string(name)};
        if (auto listed = m_db->execute("DELETE FROM addon_categories WHERE addon_id IN "
                                        "(SELECT id FROM addons WHERE name = $1)",
                                        params);
            !listed) {
            return std::unexpected(listed.error());
        }
        auto gone = m_db->execute("DELETE FROM addons WHERE name = $1", params);
        if (!gone) return std::unexpected(gone.error());
        removed = *gone > 0;
        return {};
    });
    if (!done) return std::unexpected(done.error());
    return removed;
}

// The hash is the key: a second put of the same hash succeeds but leaves the first row as it is,
// size and kind included.
std::expected<void, Error> Store::putFile(const StoredFile& f) {
    const Value params[] = {f.sha256, f.size, f.kind};
    auto put = write(
        "INSERT INTO files (sha256, size, kind) VALUES ($1, $2, $3) ON CONFLICT (sha256) DO "
        "NOTHING",
        params);
    if (!put) return std::unexpected(put.error());
    return {};
}

std::expected<std::optional<StoredFile>, Error> Store::file(std::string_view sha256) {
    const Value params[] = {std::string(sha256)};
    auto rows = m_db->query("SELECT sha256, size, kind FROM files WHERE sha256 = $1", params);
    if (!rows) return std::unexpected(rows.error());
    if (rows->empty()) return std::nullopt;
    const auto& v = rows->front().values;
    return StoredFile{text(v[0]), integer(v[1]), text(v[2])};
}

std::expected<std::vector<StoredFile>, Error> Store::files() {
    auto rows = m_db->query("SELECT sha256, size, kind FROM files ORDER BY sha256");
    if (!rows) return std::unexpected(rows.error());
    std::vector<StoredFile> out;
    for (const auto& row : *rows) {
        out.push_back({text(row.values[0]), integer(row.values[1]), text(row.values[2])});
    }
    return out;
}

std::expected<std::optional<Advert>, Error> Store::advert(std::string_view name) {
    const Value params[] = {std::string(name)};
    auto rows = m_db->query(
        "SELECT name, id, ad_type, is_online, code, source, create_at FROM adverts WHERE name = $1",
        params);
    if (!rows) return std::unexpected(rows.error());
    if (rows->empty()) return std::nullopt;
    const auto& v = rows->front().values;
    return Advert{text(v[0]), integer(v[1]), integer(v[2]), integer(v[3]),
                  text(v[4]), text(v[5]),    integer(v[6])};
}

// The name is the key here, not the id, so an advert replaces an earlier one of the same name
// whatever their ids.
std::expected<void, Error> Store::putAdvert(const Advert& a) {
    return inTransaction([&]() -> std::expected<void, Error> {
        const Value name[] = {a.name};
        if (auto gone = m_db->execute("DELETE FROM adverts WHERE name = $1", name); !gone) {
            return std::unexpected(gone.error());
        }
        const Value params[] = {a.name, a.id, a.adType, a.isOnline, a.code, a.source, a.createAt};
        auto put = m_db->execute(
            "INSERT INTO adverts (name, id, ad_type, is_online, code, source, create_at) VALUES "
            "($1, $2, $3, $4, $5, $6, $7)",
            params);
        if (!put) return std::unexpected(put.error());
        return {};
    });
}

// The table is used as a single slot, the row with id 1, which putAppUpdate replaces.
std::expected<std::optional<AppUpdate>, Error> Store::appUpdate() {
    auto rows = m_db->query(
        "SELECT version_code, comment, download_url, version_name, web_url, create_time, force_up "
        "FROM app_update WHERE id = 1");
    if (!rows) return std::unexpected(rows.error());
    if (rows->empty()) return std::nullopt;
    const auto& v = rows->front().values;
    return AppUpdate{integer(v[0]), text(v[1]),    text(v[2]),   text(v[3]),
                     text(v[4]),    integer(v[5]), integer(v[6])};
}

std::expected<void, Error> Store::putAppUpdate(const AppUpdate& u) {
    return inTransaction([&]() -> std::expected<void, Error> {
        if (auto gone = m_db->execute("DELETE FROM app_update WHERE id = 1"); !gone) {
            return std::unexpected(gone.error());
        }
        const Value params[] = {u.versionCode, u.comment,    u.downloadUrl, u.versionName,
                                u.webUrl,      u.createTime, u.forceUp};
        auto put = m_db->execute(
            "INSERT INTO app_update (id, version_code, comment, download_url, version_name, "
            "web_url, create_time, force_up) VALUES (1, $1, $2, $3, $4, $5, $6, $7)",
            params);
        if (!put) return std::unexpected(put.error());
        return {};
    });
}

std::expected<std::optional<std::string>, Error> Store::sitePage(std::string_view path) {
    const Value params[] = {std::string(path)};
    auto rows = m_db->query("SELECT body FROM site_pages WHERE path = $1", params);
    if (!rows) return std::unexpected(rows.error());
    if (rows->empty()) return std::nullopt;
    return text(rows->front().values[0]);
}

std::expected<void, Error> Store::putSitePage(std::string_view path, std::string_view body) {
    return inTransaction([&]() -> std::expected<void, Error> {
        const Value key[] = {std::string(path)};
        if (auto gone = m_db->execute("DELETE FROM site_pages WHERE path = $1", key); !gone) {
            return std::unexpected(gone.error());
        }
        const Value params[] = {std::string(path), std::string(body)};
        auto put = m_db->execute("INSERT INTO site_pages (path, body) VALUES ($1, $2)", params);
        if (!put) return std::unexpected(put.error());
        return {};
    });
}

std::expected<std::vector<Account>, Error> Store::accounts() {
    auto rows = m_db->query(std::string(kAccountColumns) + "ORDER BY id");
    if (!rows) return std::unexpected(rows.error());
    std::vector<Account> out;
    for (const auto& row : *rows) out.push_back(accountFrom(row));
    return out;
}

// Returns disabled accounts as well, so a caller that must not accept them has to look at the flag
// itself.
std::expected<std::optional<Account>, Error> Store::accountByName(std::string_view name) {
    const Value params[] = {std::string(name)};
    auto rows = m_db->query(std::string(kAccountColumns) + "WHERE name = $1", params);
    if (!rows) return std::unexpected(rows.error());
    if (rows->empty()) return std::nullopt;
    return accountFrom(rows->front());
}

// Unlike saveAddon, this refuses a name that is taken. The id in the passed record is ignored; the
// new one comes from nextId and is returned. The check, the id and the insert share one
// transaction.
std::expected<std::int64_t, Error> Store::addAccount(const Account& a) {
    std::int64_t id = 0;
    auto done = inTransaction([&]() -> std::expected<void, Error> {
        auto existing = accountByName(a.name);
        if (!existing) return std::unexpected(existing.error());
        if (*existing) return std::unexpected(Error("the user " + a.name + " already exists"));
        auto next = nextId("accounts");
        if (!next) return std::unexpected(next.error());
        id = *next;
        const Value params[] = {id,
                                a.name,
                                a.passwordHash,
                                a.legacySalt,
                                a.legacyDigest,
                                a.legacyIterations,
                                std::int64_t{a.disabled ? 1 : 0},
                                a.created};
        auto put = m_db->execute(
            "INSERT INTO accounts (id, name, password_hash, legacy_salt, legacy_digest, "
            "legacy_iterations, disabled, created) VALUES ($1, $2, $3, $4, $5, $6, $7, $8)",
            params);
        if (!put) return std::unexpected(put.error());
        return {};
    });
    if (!done) return std::unexpected(done.error());
    return id;
}

// The legacy fields are cleared in the same statement that sets the hash, so an old record does
// not stay beside the new one. With revokeTokens the account's tokens go in the same transaction,
// so both changes happen or neither does.
std::expected<void, Error> Store::setPasswordHash(std::int64_t accountId, std::string_view hash,
                                                  bool revokeTokens) {
    return inTransaction([&]() -> std::expected<void, Error> {
        const Value params[] = {accountId, std::string(hash)};
        auto set = m_db->execute(
            "UPDATE accounts SET password_hash = $2, legacy_salt = '', legacy_digest = '', "
            "legacy_iterations = 0 WHERE id = $1",
            params);
        if (!set) return std::unexpected(set.error());
        if (revokeTokens) {
            const Value id[] = {accountId};
            auto gone = m_db->execute("DELETE FROM tokens WHERE account_id = $1", id);
            if (!gone) return std::unexpected(gone.error());
        }
        return {};
    });
}

// tokenAccount already refuses tokens of a disabled account; deleting them as well means they
// would not work again if the flag were cleared.
std::expected<void, Error> Store::disableAccount(std::int64_t accountId) {
    return inTransaction([&]() -> std::expected<void, Error> {
        const Value id[] = {accountId};
        if (auto set = m_db->execute("UPDATE accounts SET disabled = 1 WHERE id = $1", id); !set) {
            return std::unexpected(set.error());
        }
        auto gone = m_db->execute("DELETE FROM tokens WHERE account_id = $1", id);
        if (!gone) return std::unexpected(gone.error());
        return {};
    });
}

// Stores the token text as given, without hashing it, so tokenAccount must be asked with the same
// form. expiresMs is a point in time on the same clock as nowMs, not a duration.
std::expected<void, Error> Store::addToken(std::string_view tokenSha256, std::int64_t accountId,
                                           std::int64_t expiresMs) {
    const Value params[] = {std::string(tokenSha256), accountId, expiresMs};
    auto put =
        write("INSERT INTO tokens (token_sha256, account_id, expires) VALUES ($1, $2, $3)", params);
    if (!put) return std::unexpected(put.error());
    return {};
}

// An unknown token, an expired one and a disabled account all give the same empty answer. A token
// that expires at 1000 works at 999 and no longer at 1000.
std::expected<std::optional<std::int64_t>, Error> Store::tokenAccount(std::string_view tokenSha256,
                                                                      std::int64_t nowMs) {
    const Value params[] = {std::string(tokenSha256), nowMs};
    auto rows = m_db->query(
        "SELECT t.account_id FROM tokens t JOIN accounts a ON a.id = t.account_id "
        "WHERE t.token_sha256 = $1 AND t.expires > $2 AND a.disabled = 0",
        params);
    if (!rows) return std::unexpected(rows.error());
    if (rows->empty()) return std::nullopt;
    return integer(rows->front().values[0]);
}

// The bound mirrors tokenAccount, <= here against > there, so the tokens removed are ones it
// already refuses at that time.
std::expected<void, Error> Store::removeExpiredTokens(std::int64_t nowMs) {
    const Value params[] = {nowMs};
    auto gone = write("DELETE FROM tokens WHERE expires <= $1", params);
    if (!gone) return std::unexpected(gone.error());
    return {};
}

std::expected<void, Error> Store::recordLoginFailure(std::string_view address, std::int64_t atMs) {
    const Value params[] = {std::string(address), atMs};
    auto put = write("INSERT INTO login_failures (address, at_ms) VALUES ($1, $2)", params);
    if (!put) return std::unexpected(put.error());
    return {};
}

// A failure at sinceMs itself is not counted: with failures at 100, 200 and 300, asking since 200
// gives 1.
std::expected<std::int64_t, Error> Store::loginFailuresSince(std::string_view address,
                                                             std::int64_t sinceMs) {
    const Value params[] = {std::string(address), sinceMs};
    auto rows = m_db->query("SELECT COUNT(*) FROM login_failures WHERE address = $1 AND at_ms > $2",
                            params);
    if (!rows) return std::unexpected(rows.error());
    return rows->empty() ? 0 : integer(rows->front().values[0]);
}

// Rows at beforeMs itself go too. That fits loginFailuresSince, which leaves out the same instant:
// forgetting up to 200 does not change a count since 200 or later.
std::expected<void, Error> Store::forgetLoginFailuresBefore(std::int64_t beforeMs) {
    const Value params[] = {beforeMs};
    auto gone = write("DELETE FROM login_failures WHERE at_ms <= $1", params);
    if (!gone) return std::unexpected(gone.error());
    return {};
}

std::expected<std::optional<std::string>, Error> Store::setting(std::string_view key) {
    const Value params[] = {std::string(key)};
    auto rows = m_db->query("SELECT value FROM settings WHERE key = $1", params);
    if (!rows) return std::unexpected(rows.error());
    if (rows->empty()) return std::nullopt;
    return text(rows->front().values[0]);
}

// Returns the value the key has after the call; the given one is used only if the key was new, so
// calling with "a" and later with "b" gives "a" both times. Because the value is read back, two
// callers racing to set the key both get the one that was stored.
std::expected<std::string, Error> Store::settingOrPut(std::string_view key,
                                                      std::string_view value) {
    const Value params[] = {std::string(key), std::string(value)};
    auto put = write(
        "INSERT INTO settings (key, value) VALUES ($1, $2) ON CONFLICT (key) DO NOTHING", params);
    if (!put) return std::unexpected(put.error());
    auto stored = setting(key);
    if (!stored) return std::unexpected(stored.error());
    if (!*stored)
        return std::unexpected(Error("database: the setting " + std::string(key) + " vanished"));
    return **stored;
}

}  // namespace veltro::catalogue
