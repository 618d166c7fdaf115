// Times the checks of a sync's sources against the local fakes of GitHub: 30 repositories
// with the packager's release.json, checked from nothing (list and release.json each), then
// again with the tags and versions the first round took (a 304 each). Prints the requests
// made and the time of each round. The archives' download and import are not part of it.
#include <fmt/format.h>

#include <chrono>

#include "catalogue/sources/source_check.h"
#include "source_apis.h"

using namespace veltro::catalogue::sources;

int main() {
    constexpr int kSources = 30;
    veltro::test::FakeSourceApis fakes;
    const veltro::test::FakeAsset manifest{
        "release.json",
        veltro::test::releaseManifest({{"A-mainline.zip", false, "mainline", 110000},
                                       {"A-classic.zip", false, "classic", 11502}})};
    std::vector<SourceState> sources;
    for (int i = 0; i < kSources; ++i) {
        const std::string repo = fmt::format("author{}/addon{}", i, i);
        fakes.setReleases(
            repo, {{"v2",
                    false,
                    false,
                    "2024-02-01T00:00:00Z",
                    {{"A-mainline.zip", "PK"}, {"A-classic.zip", "PK"}, manifest}},
                   {"v1", false, false, "2024-01-01T00:00:00Z", {{"A-classic.zip", "PK"}}}});
        SourceState state;
        state.id = repo;
        sources.push_back(state);
    }
    const SourceEndpoints endpoints{fakes.gitHubBase(), fakes.wowInterfaceBase(),
                                    fakes.tukuiBase()};
    const auto round = [&](const char* name) {
        HostGate gate;
        FetchSettings settings;
        settings.userAgent = defaultUserAgent();
        SourceFetcher fetcher(settings, gate);
        fakes.clearRequests();
        int taken = 0;
        int unchanged = 0;
        const auto start = std::chrono::steady_clock::now();
        for (SourceState& state : sources) {
            const SourceCheck result = checkSource(state, endpoints, fetcher);
            if (const auto* release = std::get_if<NewRelease>(&result)) {
                ++taken;
                state.etag = release->etag;
                state.lastVersion = release->version;
            } else if (std::holds_alternative<Unchanged>(result)) {
                ++unchanged;
            }
        }
        const auto ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start);
        int notModified = 0;
        for (const auto& request : fakes.requests())
            notModified += !request.header("if-none-match").empty();
        fmt::print(
            "{}: {} sources, {} requests ({} conditional), {} new, {} unchanged, {:.1f} ms\n", name,
            kSources, fakes.requests().size(), notModified, taken, unchanged, ms.count());
    };
    round("first sync");
    round("second sync");
    return 0;
}
