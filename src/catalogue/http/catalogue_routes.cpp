// The catalogue's lists: categories, add-ons by category, by keyword and by names.
#include <algorithm>
#include <map>
#include <set>

#include "base/unicode_text.h"
#include "catalogue/http/protocol_json.h"
#include "catalogue/http/replies.h"
#include "catalogue/http/routes.h"
#include "util/logger.h"

namespace veltro::catalogue {
namespace {

using json = nlohmann::ordered_json;

constexpr std::int64_t kRecommended = -1;
constexpr std::int64_t kLatest = -2;
constexpr std::int64_t kLatestCount = 20;
constexpr std::size_t kKeywordLimit = 100;
constexpr const char* kMissingField = "参数不全";
constexpr const char* kServerFault = "服务器出错，请稍后再试";

void replyFault(httplib::Response& res, const std::optional<Fault>& fault, const Error& error) {
    log::error("catalogue: {}", error.text());
    res.status = 500;
    replyEnvelope(res, fault, json::array(), 1, kServerFault);
    res.status = 500;
}

void replyAddons(Service& s, httplib::Response& res, const std::optional<Fault>& fault,
                 const std::expected<std::vector<Addon>, Error>& addons) {
    if (!addons) return replyFault(res, fault, addons.error());
    json list = json::array();
    for (const auto& addon : *addons) list.push_back(addonJson(s.base, addon));
    replyEnvelope(res, fault, std::move(list));
}

std::size_t codePoints(std::string_view text) {
    std::size_t count = 0;
    for (std::size_t pos = 0; pos < text.size(); ++count) {
        pos += unicode::decodeUtf8(text, pos).length;
    }
    return count;
}

// `names` holds "NAME-VERSION" items joined with ","; the version follows the last hyphen.
// The answer lists the add-ons that are newer than the version sent, ignoring letter case.
std::expected<std::vector<Addon>, Error> newerThan(Store& store, std::string_view names) {
    struct Item {
        std::string name;
        std::int64_t version = 0;
    };
    std::vector<Item> items;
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
        items.push_back({std::string(name), version});
    }
    // One look-up of the versions of all the names (a client sends hundreds), then the
    // records of the newer ones only, answered in the order of the names sent.
    std::vector<std::string> asked;
    for (const auto& item : items) asked.push_back(item.name);
    auto versions = store.addonVersionsByNameKeys(asked);
    if (!versions) return std::unexpected(versions.error());
    std::multimap<std::string, const AddonVersion*> byKey;
    for (const auto& v : *versions) byKey.emplace(v.nameKey, &v);
    std::vector<std::int64_t> newer;
    std::set<std::int64_t> seen;
    for (const auto& item : items) {
        const auto [first, last] = byKey.equal_range(nameKey(item.name));
        for (auto it = first; it != last; ++it) {
            if (it->second->version > item.version && seen.insert(it->second->id).second) {
                newer.push_back(it->second->id);
            }
        }
    }
    auto records = store.addonsByIds(newer);
    if (!records) return std::unexpected(records.error());
    std::map<std::int64_t, Addon*> byId;
    for (auto& addon : *records) byId[addon.id] = &addon;
    std::vector<Addon> found;
    for (auto id : newer) {
        // An add-on removed between the two reads is left out.
        if (auto it = byId.find(id); it != byId.end()) found.push_back(std::move(*it->second));
    }
    return found;
}

}  // namespace

void registerCatalogueRoutes(httplib::Server& server, Service& s) {
    server.Get(exactRoute("/app/addons/get_module_list"),
               [&s](const httplib::Request&, httplib::Response& res) {
                   const auto fault = s.fault("app/addons/get_module_list");
                   auto store = s.stores.lease();
                   if (!store) return replyFault(res, fault, store.error());
                   auto categories = (*store)->categories();
                   if (!categories) return replyFault(res, fault, categories.error());
                   json list = json::array();
                   for (const auto& c : *categories) list.push_back(categoryJson(c));
                   replyEnvelope(res, fault, std::move(list));
               });

    server.Post(exactRoute("/app/addons/get_list_by_module_id"),
                [&s](const httplib::Request& req, httplib::Response& res) {
                    const auto fault = s.fault("app/addons/get_list_by_module_id");
                    auto id = parseInteger(req.get_param_value("module_id"));
                    if (!id) return replyEnvelope(res, fault, json::array(), 1, "分类不存在");
                    auto store = s.stores.lease();
                    if (!store) return replyFault(res, fault, store.error());
                    if (*id == kRecommended) {
                        return replyAddons(s, res, fault, (*store)->recommendedAddons());
                    }
                    if (*id == kLatest) {
                        return replyAddons(s, res, fault, (*store)->latestAddons(kLatestCount));
                    }
                    replyAddons(s, res, fault, (*store)->addonsInCategory(*id));
                });

    server.Post(exactRoute("/app/addons/get_list_by_keyword"),
                [&s](const httplib::Request& req, httplib::Response& res) {
                    const auto fault = s.fault("app/addons/get_list_by_keyword");
                    const std::string keyword = req.get_param_value("keyword");
                    if (keyword.empty()) {
                        return replyEnvelope(res, fault, json::array(), 1, kMissingField);
                    }
                    if (codePoints(keyword) > kKeywordLimit) {
                        return replyEnvelope(res, fault, json::array(), 1, "关键词过长");
                    }
                    auto store = s.stores.lease();
                    if (!store) return replyFault(res, fault, store.error());
                    replyAddons(s, res, fault, (*store)->searchAddons(unicode::toLower(keyword)));
                });

    server.Post(exactRoute("/app/addons/get_list_by_names"),
                [&s](const httplib::Request& req, httplib::Response& res) {
                    const auto fault = s.fault("app/addons/get_list_by_names");
                    auto store = s.stores.lease();
                    if (!store) return replyFault(res, fault, store.error());
                    replyAddons(s, res, fault, newerThan(**store, req.get_param_value("names")));
                });
}

}  // namespace veltro::catalogue
