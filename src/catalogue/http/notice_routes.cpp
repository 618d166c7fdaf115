// The advertisement slots and the client's own update notice.
#include "catalogue/http/protocol_json.h"
#include "catalogue/http/replies.h"
#include "catalogue/http/routes.h"
#include "util/logger.h"

namespace veltro::catalogue {

// Both handlers turn a failed lease into the same expected type as the query's result, so one test
// covers a missing connection and a failed query. Refusals are told to the client through envelope
// code 1 with a message.
void registerNoticeRoutes(httplib::Server& server, Service& s) {
    server.Post(
        exactRoute("/adv/get_by_name"), [&s](const httplib::Request& req, httplib::Response& res) {
            const auto fault = s.fault("adv/get_by_name");
            auto store = s.stores.lease();
            auto advert =
                store ? (*store)->advert(req.get_param_value("name"))
                      : std::expected<std::optional<Advert>, Error>(std::unexpected(store.error()));
            // The result has two layers: the outer one says whether the database answered, the
            // inner one whether the advert exists. The outer must be tested first, since *advert
            // may be read only when there is a value.
            if (!advert) {
                log::error("advert: {}", advert.error().text());
                return replyEnvelope(res, fault, nullptr, 1, "服务器出错，请稍后再试");
            }
            // An unknown name is an ordinary answer, so unlike the failure above it is not logged.
            if (!*advert) return replyEnvelope(res, fault, nullptr, 1, "广告不存在");
            replyEnvelope(res, fault, advertJson(s.base, **advert));
        });

    server.Get(exactRoute("/update/check/PC-mac"), [&s](const httplib::Request&,
                                                        httplib::Response& res) {
        const auto fault = s.fault("update/check/PC-mac");
        auto store = s.stores.lease();
        auto update =
            store ? (*store)->appUpdate()
                  : std::expected<std::optional<AppUpdate>, Error>(std::unexpected(store.error()));
        // Only a failure is refused here; an empty optional is a normal result and goes on to the
        // reply below.
        if (!update) {
            log::error("update check: {}", update.error().text());
            return replyEnvelope(res, fault, nullptr, 1, "服务器出错，请稍后再试");
        }
        // With no release announced the client is told of version 0, which is never newer.
        replyEnvelope(res, fault, updateJson(s.base, update->value_or(AppUpdate{})));
    });
}

}  // namespace veltro::catalogue
