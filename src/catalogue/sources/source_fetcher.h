#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "catalogue/sources/host_gate.h"
#include "util/stall_time.h"

namespace veltro::catalogue::sources {

// The media types the catalogue asks for.
inline constexpr std::string_view kGitHubJson = "application/vnd.github+json";
inline constexpr std::string_view kPlainJson = "application/json";
inline constexpr std::string_view kOctetStream = "application/octet-stream";

// The largest API answer read into memory: WoWInterface's whole file list is several MiB.
inline constexpr std::size_t kMaxSourceAnswerBytes = 64 * 1024 * 1024;
// The largest release.json read: the packager's are a few hundred bytes.
inline constexpr std::size_t kMaxManifestBytes = 1024 * 1024;

struct FetchSettings {
    std::string userAgent;
    // Sent as "Authorization: Bearer ..." to `tokenHost` only (hostOf of GitHub's API base),
    // never to another host, a redirect's target included.
    std::optional<std::string> token;
    std::string tokenHost;
    std::chrono::seconds stallTime = kStallTime;
    std::size_t maxAnswerBytes = kMaxSourceAnswerBytes;
};

struct FetchRequest {
    std::string url;
    std::string_view accept = kPlainJson;
    std::optional<std::string> ifNoneMatch;  // the ETag of the last answer, when it is kept
};

struct FetchAnswer {
    long status = 0;  // 200, 304, 404, ...: every status but a rate limit is an answer
    std::string body;
    std::string etag;  // the answer's ETag, empty when it sent none
    // The address a permanent redirect (301, 308) led to: where to ask from now on.
    std::optional<std::string> movedTo;
};

// The HTTP side of reading sources, over libcurl: a fresh connection per request, no proxy,
// compressed answers accepted, a transfer that moves nothing for the stall time ends with
// Error::serverSilent. A 403 or 429 that says the limit is reached (X-RateLimit-Remaining: 0
// with X-RateLimit-Reset, or Retry-After) closes that host on the gate until then, and every
// request to a closed host fails at once without asking it. Errors read "GET <url>: reason".
class SourceFetcher {
  public:
    SourceFetcher(FetchSettings settings, HostGate& gate)
        : m_settings(std::move(settings)), m_gate(gate) {}

    // One GET into memory (at most maxAnswerBytes). Redirects are followed here, at most 5,
    // so that a permanent one is reported in movedTo; the token goes only to its host.
    std::expected<FetchAnswer, Error> get(const FetchRequest& request);

    // For a list that many sources read (WoWInterface's file list, Tukui's add-on list): the
    // answer (or the error) is kept for this fetcher's life, one sync, and each call answers
    // from it: 304 when its If-None-Match is the list's ETag, else the list. The first call
    // asks with its own If-None-Match; a 304 kept from it serves only that tag, and the next
    // caller with another tag asks for the whole list once. So a sync asks for such a list
    // at most twice however many sources read it.
    std::expected<FetchAnswer, Error> getShared(const FetchRequest& request);

    // A file's bytes into `path` (created or emptied) with "Accept: application/octet-stream",
    // redirects followed (a GitHub asset's address answers with one to its storage). Succeeds
    // on a 200 whose whole body, at most maxBytes, was written; any other final status fails
    // with it ("404", "403").
    std::expected<void, Error> download(std::string_view url, const std::string& path,
                                        std::uint64_t maxBytes);
    // The same into memory, for small files (release.json).
    std::expected<std::string, Error> downloadText(std::string_view url, std::size_t maxBytes);

    HostGate& gate() { return m_gate; }

  private:
    FetchSettings m_settings;
    HostGate& m_gate;
    std::mutex m_sharedMutex;
    std::map<std::string, std::expected<FetchAnswer, Error>, std::less<>> m_shared;
};

// "veltro-catalogue/VERSION": GitHub refuses requests without a User-Agent.
std::string defaultUserAgent();

}  // namespace veltro::catalogue::sources
