#include "catalogue/http/addon_lists.h"

#include "catalogue/http/protocol_json.h"
#include "catalogue/http/routes.h"

namespace veltro::catalogue {
namespace {

std::expected<std::shared_ptr<const AddonLists>, Error> load(Store& store, std::int64_t changes,
                                                             const std::string& base) {
    auto categories = store.categories();
    if (!categories) return std::unexpected(categories.error());
    auto addons = store.addons();
    if (!addons) return std::unexpected(addons.error());
    auto lists = std::make_shared<AddonLists>();
    lists->changes = changes;
    lists->base = base;
    lists->addons.reserve(addons->size());
    try {
        auto moduleList = nlohmann::ordered_json::array();
        for (const auto& c : *categories) moduleList.push_back(categoryJson(c));
        lists->categories = moduleList.dump();
        for (const auto& addon : *addons) {
            lists->byNameKey[nameKey(addon.name)].push_back(lists->addons.size());
            lists->addons.push_back({addon.id, addon.name, nameKey(addon.name), addon.version,
                                     searchText(addon), addonJson(base, addon).dump(),
                                     downloadUrl(base, addon), downloadPath(addon)});
        }
    } catch (const nlohmann::json::exception& e) {
        // A stored text that is not UTF-8 cannot be written as JSON.
        return std::unexpected(Error(std::string("the add-on lists: ") + e.what()));
    }
    return lists;
}

}  // namespace

std::string AddonLists::matching(std::string_view lowerNeedle) const {
    std::vector<std::size_t> picked;
    for (std::size_t i = 0; i < addons.size(); ++i) {
        if (addons[i].searchText.find(lowerNeedle) != std::string::npos) picked.push_back(i);
    }
    return array(picked);
}

// The version follows the last hyphen; an item without one, or with no number after it, is
// all name and asks with version 0.
std::string AddonLists::newerThan(std::string_view names) const {
    std::vector<std::size_t> newer;
    std::vector<bool> seen(addons.size());
    while (!names.empty()) {
        const auto comma = names.find(',');
        std::string_view item = names.substr(0, comma);
        names = comma == std::string_view::npos ? std::string_view() : names.substr(comma + 1);
        std::string_view name = item;
        std::int64_t version = 0;
        if (const auto hyphen = item.rfind('-'); hyphen != std::string_view::npos) {
            if (auto parsed = parseInteger(item.substr(hyphen + 1))) {
                name = item.substr(0, hyphen);
                version = *parsed;
            }
        }
        const auto found = byNameKey.find(nameKey(name));
        if (found == byNameKey.end()) continue;
        for (auto index : found->second) {
            if (addons[index].version > version && !seen[index]) {
                seen[index] = true;
                newer.push_back(index);
            }
        }
    }
    return array(newer);
}

std::string AddonLists::array(const std::vector<std::size_t>& picked) const {
    std::size_t size = 2;
    for (auto i : picked) size += addons[i].json.size() + 1;
    std::string out;
    out.reserve(size);
    out.push_back('[');
    for (auto i : picked) {
        if (out.size() > 1) out.push_back(',');
        out += addons[i].json;
    }
    out.push_back(']');
    return out;
}

const ListedAddon* AddonLists::named(std::string_view name) const {
    const auto found = byNameKey.find(nameKey(name));
    if (found == byNameKey.end()) return nullptr;
    for (auto index : found->second) {
        if (addons[index].name == name) return &addons[index];
    }
    return nullptr;
}

std::expected<std::shared_ptr<const AddonLists>, Error> AddonListCache::current(
    StorePool& stores, const std::string& base, std::int64_t nowMs) {
    // A clock set back counts as time gone by.
    const auto due = [&] { return nowMs < m_checkedMs || nowMs - m_checkedMs >= m_checkEveryMs; };
    const auto usable = [&] { return m_lists && m_lists->base == base; };
    {
        std::lock_guard lock(m_mutex);
        if (usable() && (!due() || m_checking)) return m_lists;
    }
    // One request asks the database at a time; one without a copy to answer from waits.
    std::lock_guard checking(m_checkMutex);
    std::shared_ptr<const AddonLists> known;
    {
        std::lock_guard lock(m_mutex);
        if (usable() && !due()) return m_lists;  // asked while this one waited
        if (usable()) known = m_lists;
        m_checking = true;
    }
    // Asked outside m_mutex: the count takes a round trip, a new copy milliseconds.
    auto fresh = [&]() -> std::expected<std::shared_ptr<const AddonLists>, Error> {
        auto store = stores.lease();
        if (!store) return std::unexpected(store.error());
        auto changes = (*store)->catalogueChanges();
        if (!changes) return std::unexpected(changes.error());
        if (known && known->changes == *changes) return known;
        // A write between the count and the read leaves a newer copy under an older count:
        // the next check makes it again, so nothing is missed.
        return load(**store, *changes, base);
    }();
    std::lock_guard lock(m_mutex);
    m_checking = false;
    if (!fresh) return std::unexpected(fresh.error());
    m_checkedMs = nowMs;
    m_lists = std::move(*fresh);
    return m_lists;
}

}  // namespace veltro::catalogue
