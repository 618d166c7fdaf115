#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "catalogue/sources/github_releases.h"
#include "catalogue/sources/source_endpoints.h"
#include "catalogue/sources/source_fetcher.h"
#include "catalogue/sources/source_kind.h"

namespace veltro::catalogue::sources {

// What the store keeps of a source between syncs, as the check needs it.
struct SourceState {
    SourceKind kind = SourceKind::GitHub;
    std::string id;
    Prereleases prereleases = Prereleases::Skip;  // GitHub: take pre-releases too
    std::string etag;                             // of the last list answer; sent as If-None-Match
    std::string lastVersion;                      // the version text last imported, empty for none
    // A failed try asks again in full: a 304 would hide the release that failed.
    bool lastTryFailed = false;
};

// Nothing to import: the list answered 304, or its newest Classic Era release is the one
// last taken. Keep `etag` (it may be new) for the next If-None-Match.
struct Unchanged {
    std::string etag;
    std::optional<std::string> movedTo;  // a permanent redirect's address, to ask from now on
    std::optional<std::string> newId;    // GitHub: OWNER/REPO after a rename
    bool operator==(const Unchanged&) const = default;
};

// A release to download, check as `add` checks an archive, and import when its bytes differ.
struct NewRelease {
    std::string version;      // GitHub's tag, WoWInterface's UIVersion, Tukui's version
    std::string downloadUrl;  // GET with SourceFetcher::download
    std::string pageUrl;      // the release's page, for the add-on's topic link
    std::string fileName;     // the archive's name as published
    // WoWInterface's UICATID, for the catalogue to map to one of its categories.
    std::optional<std::int64_t> wowInterfaceCategory;
    // The archive was picked without the publisher saying it is for Classic Era (a GitHub
    // release's only .zip): import it only when its .toc declares an Interface 11xxx.
    bool needsClassicToc = false;
    std::string md5;  // WoWInterface's UIMD5 in hex, to compare with the download; empty: none
    std::string etag;
    std::optional<std::string> movedTo;
    std::optional<std::string> newId;
    bool operator==(const NewRelease&) const = default;
};

// The source could not be read; the text says why, for `source list` and the log.
struct CheckFailure {
    std::string text;
    bool operator==(const CheckFailure&) const = default;
};

using SourceCheck = std::variant<Unchanged, NewRelease, CheckFailure>;

// Asks the source's API what its newest Classic Era release is:
// - GitHub: GET {api}/repos/ID/releases?per_page=10; of the releases that count (no drafts,
//   no pre-releases unless taken), newest first, the first whose release.json names a Classic
//   Era file (a release for other clients only is passed over), or without release.json a
//   "-classic.zip" asset or its only ".zip".
// - WoWInterface: GET {api}/filelist.json, the entry of UID ID compatible with a 1.x client,
//   then GET {api}/filedetails/ID.json; an upload still pending approval is not taken (and
//   the list's new ETag not kept, so the next sync looks again).
// - Tukui: GET {api}/addons, the entry of slug ID whose patch names a 1.x version.
// Both of the last two lists are read once per fetcher (SourceFetcher::getShared): use one
// fetcher for one sync.
SourceCheck checkSource(const SourceState& source, const SourceEndpoints& endpoints,
                        SourceFetcher& fetcher);

}  // namespace veltro::catalogue::sources
