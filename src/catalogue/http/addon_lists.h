#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/error.h"
#include "catalogue/http/store_pool.h"

namespace veltro::catalogue {

// One add-on as the keyword search, the names query and the signed links use it: its
// record's JSON text rendered once, and what the queries compare.
struct ListedAddon {
    std::int64_t id = 0;
    std::string name;
    std::string nameKey;
    std::int64_t version = 0;
    std::string searchText;
    std::string json;
    // Its archive's address as the lists give it, and the path a signed link is made for.
    std::string downloadUrl;
    std::string downloadPath;
};

// The catalogue's categories and add-ons at one count of changes, the add-ons in id order,
// with their links made from `base`. Never changed once made: request threads share it.
struct AddonLists {
    std::int64_t changes = 0;
    std::string base;
    // The module list's JSON array: the categories in the order the store lists them.
    std::string categories;
    std::vector<ListedAddon> addons;
    // Into `addons`, in id order: a name key may be several add-ons' (letters outside ASCII
    // are not folded by it).
    std::unordered_map<std::string, std::vector<std::size_t>> byNameKey;

    // The JSON array of the add-ons whose search text holds `lowerNeedle`, in id order.
    std::string matching(std::string_view lowerNeedle) const;
    // The names query's JSON array: `names` holds "NAME-VERSION" items joined with ","; the
    // add-ons newer than the version sent, names compared by nameKey, in the order sent.
    std::string newerThan(std::string_view names) const;
    // The JSON array of these add-ons, in this order.
    std::string array(const std::vector<std::size_t>& picked) const;
    // The add-on of exactly this name, or null.
    const ListedAddon* named(std::string_view name) const;
};

// A read-mostly copy of the add-on lists, made again when the database's count of catalogue
// changes has moved. The count is asked at most once per `checkEveryMs`, so a write by
// another process or instance is answered within that interval. While one request asks it
// (or makes the copy again), the others are answered from the copy they find.
class AddonListCache {
  public:
    explicit AddonListCache(std::int64_t checkEveryMs = 1000) : m_checkEveryMs(checkEveryMs) {}

    std::expected<std::shared_ptr<const AddonLists>, Error> current(StorePool& stores,
                                                                    const std::string& base,
                                                                    std::int64_t nowMs);

  private:
    std::int64_t m_checkEveryMs;
    std::mutex m_checkMutex;  // held by the request asking the database
    std::mutex m_mutex;       // guards the members below
    std::shared_ptr<const AddonLists> m_lists;
    std::int64_t m_checkedMs = 0;
    bool m_checking = false;
};

}  // namespace veltro::catalogue
