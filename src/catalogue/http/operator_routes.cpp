// What an operator's monitoring asks: is the database there, and the counters.
#include "catalogue/http/routes.h"

namespace veltro::catalogue {

// The health check runs a real query, so a lease that succeeds on a connection that no longer
// answers still gives 503. The metrics route reads only counters in memory and keeps working while
// the database is down.
void registerOperatorRoutes(httplib::Server& server, Service& s) {
    server.Get("/healthz", [&s](const httplib::Request&, httplib::Response& res) {
        auto store = s.stores.lease();
        auto answered =
            store ? (*store)->connection().query("SELECT 1")
                  : std::expected<std::vector<db::Row>, Error>(std::unexpected(store.error()));
        res.status = answered ? 200 : 503;
        res.set_content(answered ? "ok\n" : "database unavailable\n", "text/plain; charset=utf-8");
    });
    server.Get("/metrics", [&s](const httplib::Request&, httplib::Response& res) {
        res.set_content(s.metrics.text(), "text/plain; version=0.0.4; charset=utf-8");
    });
}

}  // namespace veltro::catalogue
