// Tests flip faults while the server runs: POST replaces the table, DELETE clears it. Only
// registered when `serve` runs with --test-faults.
#include "catalogue/http/routes.h"

namespace veltro::catalogue {

// Registers nothing when the Service carries no fault table. The handlers keep a reference to the
// table itself, so it has to outlive the server.
void registerFaultRoutes(httplib::Server& server, Service& s) {
    if (!s.faults) return;
    FaultTable& faults = *s.faults;
    server.Get("/__faults", [&faults](const httplib::Request&, httplib::Response& res) {
        res.set_content(faults.toJson().dump(), "application/json");
    });
    server.Post("/__faults", [&faults](const httplib::Request& req, httplib::Response& res) {
        // The false turns off exceptions, so a malformed body comes back as a discarded value and
        // must be tested before replace sees it.
        auto table = nlohmann::json::parse(req.body, nullptr, false);
        auto replaced = table.is_discarded()
                            ? std::expected<void, Error>(std::unexpected(Error("body is not JSON")))
                            : faults.replace(table);
        // replace parses every entry before it swaps the table, so after a 400 the earlier faults
        // are still in force.
        if (!replaced) {
            res.status = 400;
            res.set_content(nlohmann::json{{"error", replaced.error().text()}}.dump(),
                            "application/json");
            return;
        }
        res.set_content(faults.toJson().dump(), "application/json");
    });
    server.Delete("/__faults", [&faults](const httplib::Request&, httplib::Response& res) {
        faults.clear();
        res.set_content("{}", "application/json");
    });
}

}  // namespace veltro::catalogue
