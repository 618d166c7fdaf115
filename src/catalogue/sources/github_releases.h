#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace veltro::catalogue::sources {

// What the catalogue reads of GitHub's releases list (`GET /repos/OWNER/REPO/releases`).
struct GitHubAsset {
    std::int64_t id = 0;
    std::string name;
    std::int64_t size = 0;
    std::string url;  // the API address; GET with "Accept: application/octet-stream" for the bytes
    std::string browserDownloadUrl;
    std::string contentType;
    bool operator==(const GitHubAsset&) const = default;
};

struct GitHubRelease {
    std::string tagName;
    std::string name;
    bool draft = false;
    bool prerelease = false;
    std::string publishedAt;  // ISO 8601 in UTC ("2024-05-01T10:00:00Z"); empty for a draft
    std::string htmlUrl;
    std::vector<GitHubAsset> assets;
    bool operator==(const GitHubRelease&) const = default;
};

// Reads a releases list: a JSON array of release objects. Entries that are not objects or
// have no tag are left out; a body that is not a JSON array is an error.
std::expected<std::vector<GitHubRelease>, Error> readGitHubReleases(std::string_view json);

enum class Prereleases { Skip, Take };

// The releases a source may take, newest first: no drafts, no pre-releases unless taken;
// newest by publishedAt, releases published at the same moment in the list's order.
std::vector<const GitHubRelease*> candidateReleases(const std::vector<GitHubRelease>& releases,
                                                    Prereleases prereleases);

// The asset of that exact name, or null.
const GitHubAsset* findAsset(const GitHubRelease& release, std::string_view name);

// The packager's manifest asset.
inline constexpr std::string_view kReleaseManifestName = "release.json";

// Reads the packager's release.json and returns the file name of the release's Classic Era
// archive: the first entry with "nolib" false whose "metadata" has the flavour "classic" or an
// interface from 11000 to 11999; nothing when it lists none (a release for other clients only).
// A manifest that is not JSON or has no "releases" list is an error that says so.
std::expected<std::optional<std::string>, Error> classicFileOfManifest(std::string_view json);

// The archive of a release that has no release.json.
struct AssetChoice {
    const GitHubAsset* asset = nullptr;
    // Only the archive's .toc files can say whether it is for the Classic Era client: true
    // when the asset was taken as the release's only .zip, not by a "-classic.zip" name.
    bool needsClassicToc = false;
};

// A ".zip" asset whose name ends in "-classic.zip" (letter case ignored), else the release's
// only ".zip" asset; an error when there is neither.
std::expected<AssetChoice, Error> chooseAssetWithoutManifest(const GitHubRelease& release);

// "OWNER/REPO" of a release page address (https://github.com/OWNER/REPO/releases/...), empty
// when it is not one; how a renamed repository's new name is learnt.
std::string repositoryOfPage(std::string_view htmlUrl);

}  // namespace veltro::catalogue::sources
