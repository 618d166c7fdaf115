#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "catalogue/db/connection.h"
#include "catalogue/store/records.h"

namespace veltro::catalogue {

// The catalogue's records over one database connection: one set of queries for both engines.
// Every write is one transaction; inTransaction() groups several into one. A store is used by
// one thread at a time, like its connection.
// The names query's form of a name: ASCII letters lower-cased, every other byte kept. The
// client's installed list sends names as the game's folders spell them; letters outside ASCII
// are matched as they are, as the catalogue has always answered.
std::string nameKey(std::string_view name);

// What the names query compares: an add-on's id, its nameKey and its version.
struct AddonVersion {
    std::int64_t id = 0;
    std::string nameKey;
    std::int64_t version = 0;
};

class Store {
  public:
    explicit Store(std::unique_ptr<db::Connection> connection);

    db::Connection& connection() { return *m_db; }

    // Runs `work` in one transaction: committed when it returns a value, rolled back on an
    // error. Writes inside it join it instead of opening their own.
    std::expected<void, Error> inTransaction(
        const std::function<std::expected<void, Error>()>& work);

    // Categories, in the order of `turn`, then id.
    std::expected<std::vector<Category>, Error> categories();
    std::expected<void, Error> putCategory(const Category& category);
    // False when there was none with that id.
    std::expected<bool, Error> removeCategory(std::int64_t id);

    // Add-ons, in id order unless said otherwise.
    std::expected<std::vector<Addon>, Error> addons();
    std::expected<std::optional<Addon>, Error> addonByName(std::string_view name);
    // The add-ons listed in the category or, for a top-level one, in any of its children.
    std::expected<std::vector<Addon>, Error> addonsInCategory(std::int64_t id);
    std::expected<std::vector<Addon>, Error> recommendedAddons();
    // The `limit` most recently created, newest first.
    std::expected<std::vector<Addon>, Error> latestAddons(std::int64_t limit);
    // Add-ons whose lower-cased name, title or brief holds `lowerNeedle`.
    std::expected<std::vector<Addon>, Error> searchAddons(std::string_view lowerNeedle);
    // Add-ons whose name equals `name` but for ASCII letter case (nameKey below).
    std::expected<std::vector<Addon>, Error> addonsByNameKey(std::string_view name);
    // The same for many names in a few queries, only each add-on's id, name key and version
    // (the names query answers few of the hundreds of add-ons it is asked about): in id order.
    std::expected<std::vector<AddonVersion>, Error> addonVersionsByNameKeys(
        std::span<const std::string> names);
    // The add-ons with these ids, in id order, in a few queries.
    std::expected<std::vector<Addon>, Error> addonsByIds(std::span<const std::int64_t> ids);
    std::expected<std::optional<Addon>, Error> addonByTopic(std::int64_t topicId);
    // Inserts (id 0: the next free id, returned) or replaces the add-on and its categories.
    // Its archive and cover must be recorded files.
    std::expected<std::int64_t, Error> saveAddon(const Addon& addon);
    std::expected<bool, Error> removeAddon(std::string_view name);

    std::expected<void, Error> putFile(const StoredFile& file);
    std::expected<std::optional<StoredFile>, Error> file(std::string_view sha256);
    // Every recorded file, for the check that each one exists.
    std::expected<std::vector<StoredFile>, Error> files();

    std::expected<std::optional<Advert>, Error> advert(std::string_view name);
    std::expected<void, Error> putAdvert(const Advert& advert);
    std::expected<std::optional<AppUpdate>, Error> appUpdate();
    std::expected<void, Error> putAppUpdate(const AppUpdate& update);
    std::expected<std::optional<std::string>, Error> sitePage(std::string_view path);
    std::expected<void, Error> putSitePage(std::string_view path, std::string_view body);

    std::expected<std::vector<Account>, Error> accounts();
    std::expected<std::optional<Account>, Error> accountByName(std::string_view name);
    // The new account's id; an error when the name is taken.
    std::expected<std::int64_t, Error> addAccount(const Account& account);
    // Sets the argon2id hash, drops the legacy record and, when `revokeTokens`, every token.
    std::expected<void, Error> setPasswordHash(std::int64_t accountId, std::string_view hash,
                                               bool revokeTokens);
    // Marks the account disabled and revokes its tokens.
    std::expected<void, Error> disableAccount(std::int64_t accountId);

    std::expected<void, Error> addToken(std::string_view tokenSha256, std::int64_t accountId,
                                        std::int64_t expiresMs);
    // The account of an unexpired token of an enabled account.
    std::expected<std::optional<std::int64_t>, Error> tokenAccount(std::string_view tokenSha256,
                                                                   std::int64_t nowMs);
    std::expected<void, Error> removeExpiredTokens(std::int64_t nowMs);

    std::expected<void, Error> recordLoginFailure(std::string_view address, std::int64_t atMs);
    std::expected<std::int64_t, Error> loginFailuresSince(std::string_view address,
                                                          std::int64_t sinceMs);
    std::expected<void, Error> forgetLoginFailuresBefore(std::int64_t beforeMs);

    std::expected<std::optional<std::string>, Error> setting(std::string_view key);
    // Keeps the stored value if there is one (another instance may have set it first) and
    // returns the value in force.
    std::expected<std::string, Error> settingOrPut(std::string_view key, std::string_view value);

  private:
    std::expected<std::vector<Addon>, Error> addonQuery(std::string_view where,
                                                        std::span<const db::Value> params);
    std::expected<std::int64_t, Error> nextId(std::string_view table);
    std::expected<std::int64_t, Error> write(std::string_view sql,
                                             std::span<const db::Value> params);

    std::unique_ptr<db::Connection> m_db;
    int m_depth = 0;
};

}  // namespace veltro::catalogue
