/*
 * Turns GitHub's releases JSON into structs and answers questions about them without any request
 * of its own. A list read by readGitHubReleases goes through candidateReleases; for one release
 * the archive then comes either from its manifest, by classicFileOfManifest and findAsset, or from
 * asset names alone, by chooseAssetWithoutManifest. The pointers handed out point into the
 * caller's releases, so that vector must outlive them and stay unmodified.
 */
#include "catalogue/sources/github_releases.h"

#include <fmt/format.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include "catalogue/sources/json_fields.h"

namespace veltro::catalogue::sources {
namespace {

std::string lowered(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

// Missing or mistyped fields become 0 or empty text instead of failing the list, so a caller may
// meet an asset without a name or an address.
GitHubAsset readAsset(const nlohmann::json& object) {
    GitHubAsset asset;
    asset.id = integerField(object, "id").value_or(0);
    asset.name = textField(object, "name").value_or("");
    asset.size = integerField(object, "size").value_or(0);
    asset.url = textField(object, "url").value_or("");
    asset.browserDownloadUrl = textField(object, "browser_download_url").value_or("");
    asset.contentType = textField(object, "content_type").value_or("");
    return asset;
}

// One matching entry is enough, by either test: the exact lower-case text "classic", or an
// interface such as 11502. An entry that is not an object fails both tests, since the field
// readers return nothing for it.
bool namesClassic(const nlohmann::json& metadata) {
    if (!metadata.is_array()) return false;
    return std::ranges::any_of(metadata, [](const nlohmann::json& flavour) {
        if (textField(flavour, "flavor").value_or("") == "classic") return true;
        const std::optional<std::int64_t> interface = integerField(flavour, "interface");
        return interface && isClassicEraInterface(*interface);
    });
}

}  // namespace

std::expected<std::vector<GitHubRelease>, Error> readGitHubReleases(std::string_view json) {
    auto parsed = parseAnswer(json, "the releases list");
    if (!parsed) return std::unexpected(parsed.error());
    if (!parsed->is_array()) return std::unexpected(Error("the releases list is not a JSON array"));
    std::vector<GitHubRelease> releases;
    for (const nlohmann::json& object : *parsed) {
        // textField returns nothing for a value that is not an object, so it may run before the
        // is_object test below.
        std::optional<std::string> tag = textField(object, "tag_name");
        if (!object.is_object() || !tag || tag->empty()) continue;
        GitHubRelease release;
        release.tagName = std::move(*tag);
        release.name = textField(object, "name").value_or("");
        release.draft = booleanField(object, "draft").value_or(false);
        release.prerelease = booleanField(object, "prerelease").value_or(false);
        release.publishedAt = textField(object, "published_at").value_or("");
        release.htmlUrl = textField(object, "html_url").value_or("");
        if (const auto assets = object.find("assets");
            assets != object.end() && assets->is_array()) {
            for (const nlohmann::json& asset : *assets) {
                if (asset.is_object()) release.assets.push_back(readAsset(asset));
            }
        }
        releases.push_back(std::move(release));
    }
    return releases;
}

std::vector<const GitHubRelease*> candidateReleases(const std::vector<GitHubRelease>& releases,
                                                    Prereleases prereleases) {
    std::vector<const GitHubRelease*> out;
    for (const GitHubRelease& release : releases) {
        if (release.draft) continue;
        if (release.prerelease && prereleases == Prereleases::Skip) continue;
        out.push_back(&release);
    }
    // ISO 8601 times in UTC order as their text does.
    std::ranges::stable_sort(out, [](const GitHubRelease* a, const GitHubRelease* b) {
        // Greater-than puts the newest first, and the stable sort keeps list order among equal
        // times. An empty publishedAt compares lowest and goes last.
        return a->publishedAt > b->publishedAt;
    });
    return out;
}

const GitHubAsset* findAsset(const GitHubRelease& release, std::string_view name) {
    const auto found = std::ranges::find(release.assets, name, &GitHubAsset::name);
    return found == release.assets.end() ? nullptr : &*found;
}

std::expected<std::optional<std::string>, Error> classicFileOfManifest(std::string_view json) {
    auto parsed = parseAnswer(json, "release.json");
    if (!parsed) return std::unexpected(parsed.error());
    const auto entries = parsed->is_object() ? parsed->find("releases") : parsed->end();
    if (!parsed->is_object() || entries == parsed->end() || !entries->is_array()) {
        return std::unexpected(Error("release.json has no \"releases\" list"));
    }
    for (const nlohmann::json& entry : *entries) {
        // A missing or unreadable "nolib" counts as false, so such an entry stays eligible.
        if (booleanField(entry, "nolib").value_or(false)) continue;
        const auto metadata = entry.is_object() ? entry.find("metadata") : entry.end();
        if (!entry.is_object() || metadata == entry.end() || !namesClassic(*metadata)) continue;
        std::optional<std::string> file = textField(entry, "filename");
        // An entry without a usable file name does not end the search; a later entry may still
        // name the archive.
        if (!file || file->empty()) continue;
        return file;
    }
    // An empty optional is a success: the manifest was read and lists no such file, which the
    // caller must tell apart from the error above.
    return std::optional<std::string>();
}

std::expected<AssetChoice, Error> chooseAssetWithoutManifest(const GitHubRelease& release) {
    std::vector<const GitHubAsset*> zips;
    for (const GitHubAsset& asset : release.assets) {
        const std::string name = lowered(asset.name);
        // Returns at once, even when plain .zip assets came earlier: of "Foo-1.0.zip" and
        // "Foo-1.0-Classic.zip" the second is taken, and no .toc check is asked for.
        if (name.ends_with("-classic.zip")) return AssetChoice{&asset, false};
        if (name.ends_with(".zip")) zips.push_back(&asset);
    }
    if (zips.size() == 1) return AssetChoice{zips.front(), true};
    if (zips.empty()) return std::unexpected(Error("the release has no .zip asset"));
    return std::unexpected(Error(fmt::format(
        "the release has {} .zip assets and neither release.json nor a -classic.zip name tells "
        "which is for Classic Era",
        zips.size())));
}

std::string repositoryOfPage(std::string_view htmlUrl) {
    constexpr std::string_view kPrefix = "https://github.com/";
    if (!htmlUrl.starts_with(kPrefix)) return {};
    const std::string_view rest = htmlUrl.substr(kPrefix.size());
    const std::size_t owner = rest.find('/');
    if (owner == std::string_view::npos || owner == 0) return {};
    const std::size_t repo = rest.find('/', owner + 1);
    // For "owner/repo/releases/tag/1" the slashes are at 5 and 10, giving "owner/repo". With no
    // second slash, repo is npos and the whole rest is taken.
    const std::string_view name = rest.substr(0, repo);
    // Nothing follows the owner's slash, as in "owner/" or "owner//x".
    if (name.size() == owner + 1) return {};
    return std::string(name);
}

}  // namespace veltro::catalogue::sources
