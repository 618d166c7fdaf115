// The fakes of the source APIs as a program, for end-to-end tests in node: it prints one JSON
// line {"github":URL,"wowinterface":URL,"tukui":URL,"control":URL} and serves until its
// standard input closes. The control address takes the fakes' settings as JSON:
//   POST /releases?repo=OWNER/REPO  [{"tag","draft","prerelease","publishedAt",
//                                     "assets":[{"name","text"|"path"}]}]  (newest first)
//   POST /rename?from=A/B&to=C/D    POST /rate-limit {"reset":EPOCH}|{"retryAfter":S}
//   POST /lift-rate-limit           POST /stall?repo=OWNER/REPO
//   POST /wowinterface/files [..]   POST /wowinterface/details?uid=N [..]
//   POST /tukui/addons [..]         GET /requests  (each {"server","target","headers"})
//   POST /clear-requests
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>

#include "loopback_server.h"
#include "source_apis.h"

namespace {

using veltro::test::FakeSourceApis;
using Json = nlohmann::json;

// Turns the posted list into releases in the same order. Absent fields take the defaults given
// here, and a JSON null, which is what an empty body becomes, iterates as an empty list and so
// publishes no releases.
std::vector<veltro::test::FakeRelease> releasesOf(const Json& list) {
    std::vector<veltro::test::FakeRelease> out;
    for (const Json& item : list) {
        veltro::test::FakeRelease release;
        release.tag = item.value("tag", "");
        release.draft = item.value("draft", false);
        release.prerelease = item.value("prerelease", false);
        release.publishedAt = item.value("publishedAt", "");
        for (const Json& asset : item.value("assets", Json::array())) {
            std::string bytes = asset.value("text", "");
            // A path wins over a text given with it, because assign replaces the bytes. The file
            // is read while the request is handled, and one that cannot be opened gives an asset
            // of zero bytes.
            if (asset.contains("path")) {
                std::ifstream in(asset.at("path").get<std::string>(), std::ios::binary);
                bytes.assign(std::istreambuf_iterator<char>(in), {});
            }
            release.assets.push_back({asset.value("name", ""), std::move(bytes)});
        }
        out.push_back(std::move(release));
    }
    return out;
}

// Runs `apply` on the request's JSON body; a body that does not read is a 400.
template <typename Apply>
void withBody(const httplib::Request& request, httplib::Response& response, Apply apply) {
    // Parsing an empty body would fail, so it is passed on as JSON null instead. The false turns
    // parse exceptions off: a malformed body comes back as a discarded value, which the next check
    // catches.
    Json body = request.body.empty() ? Json() : Json::parse(request.body, nullptr, false);
    if (body.is_discarded()) {
        response.status = 400;
        return;
    }
    // The setting is applied before the reply is filled in, so a client that has its answer can
    // rely on the new behaviour.
    apply(body);
    response.set_content("{}", "application/json");
}

}  // namespace

int main() {
    // Declared before the control server, and so destroyed after it, because the handlers below
    // hold references to the fakes.
    FakeSourceApis fakes;
    veltro::test::LoopbackServer control;
    auto& server = control.server();
    server.Post("/releases", [&](const httplib::Request& request, httplib::Response& response) {
        withBody(request, response, [&](const Json& body) {
            fakes.setReleases(request.get_param_value("repo"), releasesOf(body));
        });
    });
    server.Post("/rename", [&](const httplib::Request& request, httplib::Response& response) {
        fakes.renameRepository(request.get_param_value("from"), request.get_param_value("to"));
        response.set_content("{}", "application/json");
    });
    server.Post("/rate-limit", [&](const httplib::Request& request, httplib::Response& response) {
        withBody(request, response, [&](const Json& body) {
            std::optional<int> retry;
            // When both fields are given, retryAfter wins: {"reset":100,"retryAfter":5} limits
            // with Retry-After 5 and sends no reset time. An empty object still limits, with a
            // reset time of 0.
            if (body.contains("retryAfter")) retry = body.at("retryAfter").get<int>();
            fakes.limitRate(body.value("reset", std::int64_t{0}), retry);
        });
    });
    server.Post("/lift-rate-limit", [&](const httplib::Request&, httplib::Response& response) {
        fakes.liftRateLimit();
        response.set_content("{}", "application/json");
    });
    server.Post("/stall", [&](const httplib::Request& request, httplib::Response& response) {
        fakes.stallRepository(request.get_param_value("repo"));
        response.set_content("{}", "application/json");
    });
    server.Post("/wowinterface/files", [&](const httplib::Request& request,
                                           httplib::Response& response) {
        // The body is stored as it stands, without a check of its shape, so an empty one makes the
        // file list answer null.
        withBody(request, response, [&](const Json& body) { fakes.setWowInterfaceFiles(body); });
    });
    server.Post("/wowinterface/details",
                [&](const httplib::Request& request, httplib::Response& response) {
                    withBody(request, response, [&](const Json& body) {
                        fakes.setWowInterfaceDetails(request.get_param_value("uid"), body);
                    });
                });
    server.Post("/tukui/addons", [&](const httplib::Request& request, httplib::Response& response) {
        withBody(request, response, [&](const Json& body) { fakes.setTukuiAddons(body); });
    });
    server.Get("/requests", [&](const httplib::Request&, httplib::Response& response) {
        Json list = Json::array();
        // This walks a copy, so requests arriving meanwhile do not disturb it. Calls to the
        // control address are not in it, since only the fakes' own handlers record.
        for (const auto& recorded : fakes.requests()) {
            list.push_back({{"server", recorded.server},
                            {"target", recorded.target},
                            {"headers", recorded.headers}});
        }
        response.set_content(list.dump(), "application/json");
    });
    server.Post("/clear-requests", [&](const httplib::Request&, httplib::Response& response) {
        fakes.clearRequests();
        response.set_content("{}", "application/json");
    });
    // All routes are registered before the server starts, and the addresses are printed only
    // afterwards.
    control.start();
    std::printf("%s\n", Json{{"github", fakes.gitHubBase()},
                             {"wowinterface", fakes.wowInterfaceBase()},
                             {"tukui", fakes.tukuiBase()},
                             {"control", control.url("")}}
                            .dump()
                            .c_str());
    // Standard output is fully buffered when it is a pipe. Without the flush the line would stay
    // in the buffer while the loop below waits, and a parent waiting for the addresses would hang.
    std::fflush(stdout);
    char byte = 0;
    // Input bytes are read and thrown away; end-of-file or a read error ends the loop. Returning
    // from main then runs the destructors, which release stalled requests.
    while (::read(STDIN_FILENO, &byte, 1) > 0) {
    }
    return 0;
}
