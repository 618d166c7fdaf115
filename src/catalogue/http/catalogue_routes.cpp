// The catalogue's lists: categories, add-ons by category, by keyword and by names.
#include <algorithm>

#include "base/unicode_text.h"
#include "catalogue/http/protocol_json.h"
#include "catalogue/http/replies.h"
#include "catalogue/http/routes.h"
#include "util/logger.h"

namespace veltro::catalogue {
namespace {

using json = nlohmann::ordered_json;

// These two ids are compared before any category lookup, so a stored category numbered -1 or -2
// could not be reached through this route.
constexpr std::int64_t kRecommended = -1;
constexpr std::int64_t kLatest = -2;
constexpr std::int64_t kLatestCount = 20;
// Counted in code points, not bytes: 100 Chinese characters of three bytes each pass, 101 are
// refused.
constexpr std::size_t kKeywordLimit = 100;
constexpr const char* kMissingField = "参数不全";
constexpr const char* kServerFault = "服务器出错，请稍后再试";

// The error's own text goes to the log only; the client gets the general message with an empty
// array, so the data keeps the list shape of a good answer.
void replyFault(httplib::Response& res, const std::optional<Fault>& fault, const Error& error) {
    log::error("catalogue: {}", error.text());
    res.status = 500;
    replyEnvelope(res, fault, json::array(), 1, kServerFault);
    // Set again after the envelope is written, so the answer ends as 500 whatever status that call
    // left.
    res.status = 500;
}

// Takes the store's result unopened, so the three category queries share one error path. The
// records are rendered anew for each request, unlike the lists' copy, which keeps their text
// ready.
void replyAddons(Service& s, httplib::Response& res, const std::optional<Fault>& fault,
                 const std::expected<std::vector<Addon>, Error>& addons) {
    if (!addons) return replyFault(res, fault, addons.error());
    json list = json::array();
    for (const auto& addon : *addons) list.push_back(addonJson(s.base, addon));
    replyEnvelope(res, fault, std::move(list));
}

// Steps by each decoded length: "aé中" is 1 + 2 + 3 bytes and counts 3. The loop ends only if
// decodeUtf8 gives a length above zero for any byte it meets.
std::size_t codePoints(std::string_view text) {
    std::size_t count = 0;
    for (std::size_t pos = 0; pos < text.size(); ++count) {
        pos += unicode::decodeUtf8(text, pos).length;
    }
    return count;
}

}  // namespace

void registerCatalogueRoutes(httplib::Server& server, Service& s) {
    server.Get(exactRoute("/app/addons/get_module_list"),
               [&s](const httplib::Request&, httplib::Response& res) {
                   const auto fault = s.fault("app/addons/get_module_list");
                   // Changed only by `category add`: answered from the lists' copy.
                   auto lists = s.addonLists.current(s.stores, s.base, s.clock());
                   if (!lists) return replyFault(res, fault, lists.error());
                   // Already JSON text, so it goes out through the text variant without being
                   // parsed or dumped again.
                   replyEnvelopeText(res, fault, (*lists)->categories);
               });

    server.Post(exactRoute("/app/addons/get_list_by_module_id"),
                [&s](const httplib::Request& req, httplib::Response& res) {
                    const auto fault = s.fault("app/addons/get_list_by_module_id");
                    auto id = parseInteger(req.get_param_value("module_id"));
                    // Refused before a store is leased. A well-formed id goes on to the queries,
                    // whether or not such a category exists.
                    if (!id) return replyEnvelope(res, fault, json::array(), 1, "分类不存在");
                    // Read from the store each time, so these lists do not wait for the copy's
                    // next check to show a change.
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
                    // Checked before the keyword is lowered and searched for in every add-on's
                    // text.
                    if (codePoints(keyword) > kKeywordLimit) {
                        return replyEnvelope(res, fault, json::array(), 1, "关键词过长");
                    }
                    auto lists = s.addonLists.current(s.stores, s.base, s.clock());
                    if (!lists) return replyFault(res, fault, lists.error());
                    // The search is a plain substring match that expects a lowered needle: "Map"
                    // is looked for as "map".
                    replyEnvelopeText(res, fault, (*lists)->matching(unicode::toLower(keyword)));
                });

    server.Post(exactRoute("/app/addons/get_list_by_names"), [&s](const httplib::Request& req,
                                                                  httplib::Response& res) {
        const auto fault = s.fault("app/addons/get_list_by_names");
        auto lists = s.addonLists.current(s.stores, s.base, s.clock());
        if (!lists) return replyFault(res, fault, lists.error());
        // For "Foo-3,Bar", Foo is returned if its version is above 3 and Bar if above 0. A missing
        // or empty parameter gives an empty array, not an error.
        replyEnvelopeText(res, fault, (*lists)->newerThan(req.get_param_value("names")));
    });
}

}  // namespace veltro::catalogue
