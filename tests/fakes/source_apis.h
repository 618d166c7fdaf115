#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "loopback_server.h"
#include "release_gate.h"

namespace veltro::test {

// Fakes of the three APIs that catalogue sources read, written from their documented shapes
// (nothing recorded from the real services), on loopback for one test:
// - GitHub: GET /github/repos/OWNER/REPO/releases (ETag, If-None-Match -> 304), each asset's
//   API address /github/repos/OWNER/REPO/releases/assets/ID answering "Accept:
//   application/octet-stream" with a 302 to a second server's /blob/ID (so a test sees what a
//   redirect's target is sent), renamed repositories (301), a rate limit, a stalled list.
// - WoWInterface: GET /wowi/filelist.json, /wowi/filedetails/UID.json and
//   /wowi/categorylist.json.
// - Tukui: GET /tukui/addons.
// Every request is recorded with its headers (names in lower case).
struct FakeAsset {
    std::string name;
    std::string bytes;
};

struct FakeRelease {
    std::string tag;
    bool draft = false;
    bool prerelease = false;
    std::string publishedAt;  // empty for a draft
    std::vector<FakeAsset> assets;
};

// One entry of a packager's release.json.
struct FakeManifestEntry {
    std::string filename;
    bool nolib = false;
    std::string flavor;
    int interface = 0;
};
std::string releaseManifest(const std::vector<FakeManifestEntry>& entries);

struct RecordedRequest {
    std::string server;  // "api" or "storage"
    std::string target;  // path and query
    std::map<std::string, std::string> headers;

    std::string header(const std::string& lowerName) const;
};

class FakeSourceApis {
  public:
    FakeSourceApis();
    ~FakeSourceApis();
    FakeSourceApis(const FakeSourceApis&) = delete;
    FakeSourceApis& operator=(const FakeSourceApis&) = delete;

    std::string gitHubBase() const { return m_api.url("/github"); }
    std::string wowInterfaceBase() const { return m_api.url("/wowi"); }
    std::string tukuiBase() const { return m_api.url("/tukui"); }
    std::string storageBase() const { return m_storage.url(""); }

    // Publishes `releases` (newest first, as GitHub lists them) for OWNER/REPO.
    void setReleases(const std::string& repo, const std::vector<FakeRelease>& releases);
    // OWNER/REPO answers with a 301 to the releases of `to` from now on.
    void renameRepository(const std::string& from, const std::string& to);
    // Every GitHub request answers 403 with X-RateLimit-Remaining: 0 and this reset time
    // (seconds since 1970), or with Retry-After when `retryAfterSeconds` is given.
    void limitRate(std::int64_t resetEpochSeconds, std::optional<int> retryAfterSeconds = {});
    void liftRateLimit();
    // The repository's releases list sends nothing until the fake goes.
    void stallRepository(const std::string& repo);

    // Serves `bytes` on the storage server; answers its address (for WoWInterface's
    // UIDownload or Tukui's url).
    std::string publishFile(std::string bytes);

    void setWowInterfaceFiles(nlohmann::json list);
    // GET /wowi/categorylist.json: [{UICATID, UICATTitle, ...}]; an empty list by default.
    void setWowInterfaceCategories(nlohmann::json list);
    void setWowInterfaceDetails(const std::string& uid, nlohmann::json details);
    void setTukuiAddons(nlohmann::json list);

    std::vector<RecordedRequest> requests() const;
    void clearRequests();

  private:
    struct Asset {
        std::int64_t id = 0;
        std::string name;
        std::string bytes;
    };
    struct Repository {
        std::string name;
        nlohmann::json releases = nlohmann::json::array();
        std::vector<Asset> assets;
    };

    void serveGitHub();
    void serveWowInterface();
    void serveTukui();
    void record(const std::string& server, const httplib::Request& request);

    mutable std::mutex m_mutex;
    std::map<std::string, Repository> m_repositories;  // by lower-case OWNER/REPO
    std::map<std::string, std::string> m_renamed;      // lower-case old -> new
    std::map<std::int64_t, std::string> m_blobs;       // asset id -> bytes
    std::optional<std::int64_t> m_rateReset;
    std::optional<int> m_retryAfter;
    std::map<std::string, bool> m_stalled;
    nlohmann::json m_wowiFiles = nlohmann::json::array();
    nlohmann::json m_wowiCategories = nlohmann::json::array();
    std::map<std::string, nlohmann::json> m_wowiDetails;
    nlohmann::json m_tukuiAddons = nlohmann::json::array();
    std::vector<RecordedRequest> m_requests;
    std::int64_t m_nextAssetId = 1000;

    ReleaseGate m_stallGate;
    LoopbackServer m_storage;
    LoopbackServer m_api;
};

// An entity tag of a body, as the fakes send it: the same body, the same tag.
std::string entityTag(const std::string& body);

}  // namespace veltro::test
