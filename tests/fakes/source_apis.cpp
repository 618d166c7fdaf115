/*
 * Answers HTTP requests from state held in memory, on two servers: one for the three APIs, told
 * apart by path prefix, and one that hands out stored bytes by id. Tests change the state through
 * the setters while handlers read it on server threads, so both sides take m_mutex. A GitHub
 * download passes through the releases list, the asset's address and a redirect to the storage
 * server, and each of these steps is recorded. Release assets and separately published files share
 * one id counter and one map of bytes.
 */
#include "source_apis.h"

#include <fmt/format.h>

#include <functional>

namespace veltro::test {
namespace {

// Changes ASCII letters only, whatever the locale. Repository keys and header names both go
// through it, which makes their lookups ignore case.
std::string lowered(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

// Answers a JSON list with its tag, or 304 when the client already holds it.
void answerJson(const httplib::Request& request, httplib::Response& response,
                const std::string& body) {
    // The tag goes out with a 304 as well. The comparison is exact, and a request without
    // If-None-Match yields an empty string, which cannot equal a quoted tag.
    const std::string tag = entityTag(body);
    response.set_header("ETag", tag);
    if (request.get_header_value("If-None-Match") == tag) {
        response.status = 304;
        return;
    }
    response.set_content(body, "application/json; charset=utf-8");
}

}  // namespace

// Sixteen hex digits, padded with zeros, inside the quotes an ETag requires: a hash of 42 gives
// "000000000000002a". std::hash promises equal results only within one run of a program, so tags
// should not be kept between runs.
std::string entityTag(const std::string& body) {
    return fmt::format("\"{:016x}\"", std::hash<std::string>{}(body));
}

// Name and version are the same for each entry; only the file name, nolib, flavor and interface
// vary. The extra braces around the metadata make it a list holding one object.
std::string releaseManifest(const std::vector<FakeManifestEntry>& entries) {
    nlohmann::json list = nlohmann::json::array();
    for (const FakeManifestEntry& entry : entries) {
        list.push_back(
            {{"name", "Addon"},
             {"version", "v1"},
             {"filename", entry.filename},
             {"nolib", entry.nolib},
             {"metadata", {{{"flavor", entry.flavor}, {"interface", entry.interface}}}}});
    }
    return nlohmann::json{{"releases", list}}.dump();
}

// The name must be passed in lower case, as record stores it. An absent header and an empty one
// both give an empty string.
std::string RecordedRequest::header(const std::string& lowerName) const {
    const auto found = headers.find(lowerName);
    return found == headers.end() ? std::string() : found->second;
}

FakeSourceApis::FakeSourceApis() {
    m_storage.server().Get(R"(/blob/(\d+))",
                           [this](const httplib::Request& request, httplib::Response& response) {
                               // Recording comes before the lock because record takes m_mutex
                               // itself, and locking a std::mutex twice on one thread is
                               // undefined. The other handlers keep the same order.
                               record("storage", request);
                               std::lock_guard lock(m_mutex);
                               const auto found = m_blobs.find(std::stoll(request.matches[1]));
                               if (found == m_blobs.end()) {
                                   response.status = 404;
                                   return;
                               }
                               response.set_content(found->second, "application/octet-stream");
                           });
    // Both servers get their routes before either one starts.
    serveGitHub();
    serveWowInterface();
    serveTukui();
    m_storage.start();
    m_api.start();
}

// The body runs before the members are destroyed, and they go in reverse order of declaration: the
// servers first, then the gate and the mutex. A handler that is still waking up therefore finds
// both intact.
FakeSourceApis::~FakeSourceApis() {
    // A stalled handler holds its server's stop until it returns.
    m_stallGate.open();
}

void FakeSourceApis::record(const std::string& server, const httplib::Request& request) {
    RecordedRequest recorded;
    recorded.server = server;
    recorded.target = request.target;
    // If a header is repeated, the last value met overwrites the earlier ones. The copy is made
    // before locking, to keep the lock short.
    for (const auto& [name, value] : request.headers) recorded.headers[lowered(name)] = value;
    std::lock_guard lock(m_mutex);
    m_requests.push_back(std::move(recorded));
}

void FakeSourceApis::serveGitHub() {
    auto& server = m_api.server();
    server.Get(R"(/github/repos/([^/]+/[^/]+)/releases)", [this](const httplib::Request& request,
                                                                 httplib::Response& response) {
        record("api", request);
        const std::string repo = lowered(request.matches[1]);
        bool stalled = false;
        {
            std::lock_guard lock(m_mutex);
            // The checks run in a fixed order: rate limit, rename, stall, then unknown repository.
            // A limited client thus gets 403 even for a renamed or stalled repository.
            if (m_rateReset || m_retryAfter) {
                response.status = 403;
                response.set_header("X-RateLimit-Remaining", "0");
                if (m_rateReset)
                    response.set_header("X-RateLimit-Reset", std::to_string(*m_rateReset));
                if (m_retryAfter) response.set_header("Retry-After", std::to_string(*m_retryAfter));
                response.set_content(R"({"message":"API rate limit exceeded"})",
                                     "application/json");
                return;
            }
            if (const auto renamed = m_renamed.find(repo); renamed != m_renamed.end()) {
                response.status = 301;
                // The query is carried over, so a request ending in ?page=2 is sent to the new
                // name with page=2 still in place.
                response.set_header(
                    "Location",
                    fmt::format("{}/repos/{}/releases?{}", gitHubBase(), renamed->second,
                                request.target.substr(request.target.find('?') + 1)));
                return;
            }
            // Only the answer leaves the locked block. Waiting at the gate with m_mutex held would
            // block the other handlers and the setters too.
            stalled = m_stalled.contains(repo);
        }
        if (stalled) {
            m_stallGate.wait();
            response.status = 503;
            return;
        }
        std::string body;
        {
            std::lock_guard lock(m_mutex);
            // A repository exists once setReleases has named it. One set with no releases answers
            // an empty list, not 404.
            const auto found = m_repositories.find(repo);
            if (found == m_repositories.end()) {
                response.status = 404;
                response.set_content(R"({"message":"Not Found"})", "application/json");
                return;
            }
            // The text is made under the lock, and hashing and answering work on this private
            // copy.
            body = found->second.releases.dump();
        }
        answerJson(request, response, body);
    });
    server.Get(R"(/github/repos/([^/]+/[^/]+)/releases/assets/(\d+))",
               [this](const httplib::Request& request, httplib::Response& response) {
                   record("api", request);
                   // Group 1 is the repository and group 2 the id. The id alone finds the bytes,
                   // because ids are unique across repositories.
                   const std::int64_t id = std::stoll(request.matches[2]);
                   std::lock_guard lock(m_mutex);
                   if (!m_blobs.contains(id)) {
                       response.status = 404;
                       return;
                   }
                   // Without asking for the bytes, the address answers with the asset's record.
                   if (request.get_header_value("Accept") != "application/octet-stream") {
                       response.set_content(nlohmann::json{{"id", id}}.dump(), "application/json");
                       return;
                   }
                   response.status = 302;
                   response.set_header("Location", m_storage.url(fmt::format("/blob/{}", id)));
               });
}

void FakeSourceApis::serveWowInterface() {
    auto& server = m_api.server();
    server.Get("/wowi/filelist.json",
               [this](const httplib::Request& request, httplib::Response& response) {
                   record("api", request);
                   std::string body;
                   {
                       std::lock_guard lock(m_mutex);
                       body = m_wowiFiles.dump();
                   }
                   answerJson(request, response, body);
               });
    server.Get("/wowi/categorylist.json",
               [this](const httplib::Request& request, httplib::Response& response) {
                   record("api", request);
                   std::string body;
                   {
                       std::lock_guard lock(m_mutex);
                       body = m_wowiCategories.dump();
                   }
                   answerJson(request, response, body);
               });
    server.Get(R"(/wowi/filedetails/(\d+)\.json)",
               [this](const httplib::Request& request, httplib::Response& response) {
                   record("api", request);
                   std::lock_guard lock(m_mutex);
                   // The uid is matched as text, so 7 and 07 are different entries. Unlike the
                   // lists, details are answered without an entity tag.
                   const auto found = m_wowiDetails.find(request.matches[1]);
                   if (found == m_wowiDetails.end()) {
                       response.status = 404;
                       return;
                   }
                   response.set_content(found->second.dump(), "application/json");
               });
}

void FakeSourceApis::serveTukui() {
    m_api.server().Get("/tukui/addons",
                       [this](const httplib::Request& request, httplib::Response& response) {
                           record("api", request);
                           std::string body;
                           {
                               std::lock_guard lock(m_mutex);
                               body = m_tukuiAddons.dump();
                           }
                           answerJson(request, response, body);
                       });
}

void FakeSourceApis::setReleases(const std::string& repo,
                                 const std::vector<FakeRelease>& releases) {
    std::lock_guard lock(m_mutex);
    // The key is in lower case, while the addresses built below keep the caller's spelling.
    Repository& repository = m_repositories[lowered(repo)];
    repository.name = repo;
    repository.releases = nlohmann::json::array();
    for (const FakeRelease& release : releases) {
        nlohmann::json assets = nlohmann::json::array();
        for (const FakeAsset& asset : release.assets) {
            // Ids only ever rise and old blobs stay, so an address from a replaced list still
            // downloads. On a fresh fake the first two assets get 1000 and 1001, and the first
            // one's bytes are at /blob/1000.
            const std::int64_t id = m_nextAssetId++;
            m_blobs[id] = asset.bytes;
            assets.push_back(
                {{"id", id},
                 {"name", asset.name},
                 {"size", asset.bytes.size()},
                 {"url", fmt::format("{}/repos/{}/releases/assets/{}", gitHubBase(), repo, id)},
                 {"browser_download_url", m_storage.url(fmt::format("/blob/{}", id))},
                 {"content_type",
                  asset.name.ends_with(".json") ? "application/json" : "application/zip"}});
        }
        // An empty publishedAt becomes JSON null, not an empty string.
        repository.releases.push_back(
            {{"tag_name", release.tag},
             {"name", release.tag},
             {"draft", release.draft},
             {"prerelease", release.prerelease},
             {"published_at", release.publishedAt.empty() ? nlohmann::json(nullptr)
                                                          : nlohmann::json(release.publishedAt)},
             {"html_url", fmt::format("https://github.com/{}/releases/tag/{}", repo, release.tag)},
             {"assets", assets}});
    }
}

void FakeSourceApis::renameRepository(const std::string& from, const std::string& to) {
    std::lock_guard lock(m_mutex);
    // Only the redirect is stored. The releases of the new name have to be set separately, or a
    // client that follows the redirect gets 404; those still held under the old name are hidden by
    // it.
    m_renamed[lowered(from)] = to;
}

void FakeSourceApis::limitRate(std::int64_t resetEpochSeconds,
                               std::optional<int> retryAfterSeconds) {
    std::lock_guard lock(m_mutex);
    // At most one of the two is set: limitRate(100) sends the reset time 100, limitRate(100, 5)
    // only Retry-After 5. The handler asks whether a value is present, so a reset time of 0 limits
    // as well.
    m_rateReset = retryAfterSeconds ? std::nullopt : std::optional(resetEpochSeconds);
    m_retryAfter = retryAfterSeconds;
}

void FakeSourceApis::liftRateLimit() {
    std::lock_guard lock(m_mutex);
    m_rateReset.reset();
    m_retryAfter.reset();
}

void FakeSourceApis::stallRepository(const std::string& repo) {
    std::lock_guard lock(m_mutex);
    // Requests that arrive from now on wait; nothing removes the mark again.
    m_stalled[lowered(repo)] = true;
}

void FakeSourceApis::setWowInterfaceFiles(nlohmann::json list) {
    std::lock_guard lock(m_mutex);
    m_wowiFiles = std::move(list);
}

void FakeSourceApis::setWowInterfaceCategories(nlohmann::json list) {
    std::lock_guard lock(m_mutex);
    m_wowiCategories = std::move(list);
}

std::string FakeSourceApis::publishFile(std::string bytes) {
    std::lock_guard lock(m_mutex);
    // Taken from the same counter as release assets, so neither can overwrite the other's bytes.
    const std::int64_t id = m_nextAssetId++;
    m_blobs[id] = std::move(bytes);
    return m_storage.url(fmt::format("/blob/{}", id));
}

void FakeSourceApis::setWowInterfaceDetails(const std::string& uid, nlohmann::json details) {
    std::lock_guard lock(m_mutex);
    m_wowiDetails[uid] = std::move(details);
}

void FakeSourceApis::setTukuiAddons(nlohmann::json list) {
    std::lock_guard lock(m_mutex);
    m_tukuiAddons = std::move(list);
}

std::vector<RecordedRequest> FakeSourceApis::requests() const {
    std::lock_guard lock(m_mutex);
    // Returned as a copy, which the caller can read while the servers go on recording.
    return m_requests;
}

void FakeSourceApis::clearRequests() {
    std::lock_guard lock(m_mutex);
    // Releases, renames, limits and the id counter stay as they are.
    m_requests.clear();
}

}  // namespace veltro::test
