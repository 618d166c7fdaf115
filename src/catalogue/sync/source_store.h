#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "catalogue/sources/source_kind.h"
#include "catalogue/store/store.h"

namespace veltro::catalogue {

// A followed source as the sources table keeps it.
struct SourceRecord {
    sources::SourceKind kind = sources::SourceKind::GitHub;
    std::string id;
    std::optional<std::int64_t> category;  // none: mapped from what the source says
    bool prerelease = false;
    std::string givenName;  // --name: which top folder is the add-on
    std::string addonName;  // the add-on it fills, once a release was imported
    std::string pageUrl;    // the page of the release last taken
    std::string etag;
    std::int64_t lastSuccess = 0;  // ms since the epoch, 0: never
    std::string lastError;         // empty when the last try succeeded
    std::string lastVersion;       // the source's version text last taken
    bool lastTryFailed = false;
    std::int64_t added = 0;
    bool operator==(const SourceRecord&) const = default;
};

// The sources table over a store's connection; each call one statement or transaction, so it
// joins a transaction the store has open. Ids are matched without regard to ASCII letter
// case (GitHub's OWNER/REPO is not case-sensitive).
class SourceStore {
  public:
    explicit SourceStore(Store& store) : m_store(store) {}

    // In the order they were added.
    std::expected<std::vector<SourceRecord>, Error> all();
    std::expected<std::optional<SourceRecord>, Error> find(sources::SourceKind kind,
                                                           std::string_view id);
    // False when a source of that kind and id is there already (it is left as it is).
    std::expected<bool, Error> add(const SourceRecord& record);
    // Writes every field of the source stored as (kind, storedId); the record's id may differ
    // (a renamed repository).
    std::expected<void, Error> update(std::string_view storedId, const SourceRecord& record);
    // False when there was none.
    std::expected<bool, Error> remove(sources::SourceKind kind, std::string_view id);
    // The page of the source that fills the add-on, empty when none does.
    std::expected<std::string, Error> pageOfAddon(std::string_view addonName);

  private:
    Store& m_store;
};

}  // namespace veltro::catalogue
