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
        std::string key;
        std::int64_t version = 0;
    };
    std::vector<Item> items;
    std::set<std::string> keys;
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
        items.push_back({nameKey(name), version});
        keys.insert(items.back().key);
    }
    // One query for all the names; the answer keeps the order in which they were asked.
    const std::vector<std::string> unique(keys.begin(), keys.end());
    auto matches = store.addonsByNameKeys(unique);
    if (!matches) return std::unexpected(matches.error());
    std::multimap<std::string, const Addon*> byKey;
    for (const auto& addon : *matches) byKey.emplace(nameKey(addon.name), &addon);
    std::vector<Addon> found;
    std::set<std::int64_t> seen;
    for (const auto& item : items) {
        const auto [first, last] = byKey.equal_range(item.key);
        for (auto at = first; at != last; ++at) {
            if (at->second->version > item.version && seen.insert(at->second->id).second) {
                found.push_back(*at->second);
            }
        }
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
