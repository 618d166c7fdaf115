/*
 * Asks a source's site whether it has a version other than the last one taken, and answers with a
 * NewRelease, Unchanged or a CheckFailure. Each of the three checks sends a list request, finds
 * the source's entry, and compares its version with lastVersion before it fills in a release. The
 * ETag travels with the result: a 304 hands back the stored one, while a list that was read
 * through to an answer normally hands back its own. No archive is downloaded here.
 */
#include "catalogue/sources/source_check.h"

#include <fmt/format.h>

#include <algorithm>

#include "catalogue/sources/tukui_addons.h"
#include "catalogue/sources/wowinterface_files.h"

namespace veltro::catalogue::sources {
namespace {

// The ranges version of equal compares lengths too, so a mere prefix does not match. Only ASCII
// letters are folded.
bool sameIgnoringCase(std::string_view a, std::string_view b) {
    return std::ranges::equal(a, b, [](char x, char y) {
        const auto lower = [](char c) {
            return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
        };
        return lower(x) == lower(y);
    });
}

CheckFailure failure(std::string text) { return CheckFailure{std::move(text)}; }

// The list request of a source, conditional unless its last try failed.
FetchRequest listRequest(const SourceState& source, std::string url, std::string_view accept) {
    FetchRequest request{std::move(url), accept, std::nullopt};
    // A 304 brings no list to look at. After a failed try it would come out as Unchanged and hide
    // the failure, so the list is then asked for in full.
    if (!source.lastTryFailed && !source.etag.empty()) request.ifNoneMatch = source.etag;
    return request;
}

// A list answer that is neither 200 nor 304.
CheckFailure statusFailure(const FetchRequest& request, const FetchAnswer& answer) {
    return failure(fmt::format("GET {}: status {}", request.url, answer.status));
}

// Both pointers refer into the releases list local to checkGitHub. A null `release` means that no
// candidate was taken.
struct GitHubPick {
    const GitHubRelease* release = nullptr;
    const GitHubAsset* asset = nullptr;
    bool needsClassicToc = false;
};

// Walks the candidates from newest to oldest until one has a Classic Era archive or is the version
// already taken. A release without such an archive is passed over, but a manifest that cannot be
// fetched or read, or that names an absent asset, ends the check with a failure.
SourceCheck checkGitHub(const SourceState& source, const SourceEndpoints& endpoints,
                        SourceFetcher& fetcher) {
    const FetchRequest request = listRequest(
        source, fmt::format("{}/repos/{}/releases?per_page=10", endpoints.gitHub, source.id),
        kGitHubJson);
    auto answer = fetcher.get(request);
    if (!answer) return failure(answer.error().text());
    // Without a body there is no page address to learn a new repository name from, hence the empty
    // last field.
    if (answer->status == 304) return Unchanged{source.etag, answer->movedTo, std::nullopt};
    if (answer->status == 404) {
        return failure(fmt::format("GitHub has no repository {} (404)", source.id));
    }
    if (answer->status != 200) return statusFailure(request, *answer);
    auto releases = readGitHubReleases(answer->body);
    if (!releases) return failure(fmt::format("{}: {}", source.id, releases.error().text()));

    const std::vector<const GitHubRelease*> candidates =
        candidateReleases(*releases, source.prereleases);
    std::optional<std::string> newId;
    if (!candidates.empty()) {
        // The newest release's page address carries the repository's present name. If the source
        // is stored as "old/addon" and the page says "new/addon", newId becomes "new/addon"; a
        // difference in letter case alone is no renaming.
        const std::string named = repositoryOfPage(candidates.front()->htmlUrl);
        if (!named.empty() && !sameIgnoringCase(named, source.id)) newId = named;
    }
    std::optional<std::string> firstReason;
    GitHubPick pick;
    for (const GitHubRelease* release : candidates) {
        // What follows is no newer than the version already taken. With 1.3 lacking a Classic Era
        // file and 1.2 as lastVersion, the loop passes over 1.3 and answers Unchanged here,
        // dropping the reason noted for 1.3.
        if (!source.lastVersion.empty() && release->tagName == source.lastVersion) {
            return Unchanged{answer->etag, answer->movedTo, newId};
        }
        std::string reason;
        if (const GitHubAsset* manifest = findAsset(*release, kReleaseManifestName)) {
            auto text = fetcher.downloadText(manifest->url, kMaxManifestBytes);
            if (!text) return failure(text.error().text());
            auto file = classicFileOfManifest(*text);
            if (!file) {
                return failure(
                    fmt::format("{} {}: {}", source.id, release->tagName, file.error().text()));
            }
            // The outer optional is the manifest's answer: empty means it was read but lists no
            // fitting file, so an older release gets its turn.
            if (*file) {
                const GitHubAsset* asset = findAsset(*release, **file);
                if (asset == nullptr) {
                    return failure(
                        fmt::format("{} {}: release.json names {}, which the release "
                                    "does not have",
                                    source.id, release->tagName, **file));
                }
                // The manifest itself named this file as Classic Era, so its .toc files need not
                // confirm it.
                pick = {release, asset, false};
                break;
            }
            reason = "release.json lists no Classic Era file";
        } else {
            auto choice = chooseAssetWithoutManifest(*release);
            if (choice) {
                pick = {release, choice->asset, choice->needsClassicToc};
                break;
            }
            reason = choice.error().text();
        }
        // Candidates come newest first, so the first reason kept is the one about the newest
        // release.
        if (!firstReason)
            firstReason = fmt::format("{} {}: {}", source.id, release->tagName, reason);
    }
    // Every release passed over leaves a reason, so the second message is for an empty candidate
    // list only.
    if (pick.release == nullptr) {
        if (firstReason) return failure(*firstReason);
        return failure(fmt::format("{} has no release to take", source.id));
    }
    NewRelease out;
    out.version = pick.release->tagName;
    out.downloadUrl = pick.asset->url;
    out.pageUrl = pick.release->htmlUrl;
    out.fileName = pick.asset->name;
    out.needsClassicToc = pick.needsClassicToc;
    out.etag = answer->etag;
    out.movedTo = answer->movedTo;
    out.newId = newId;
    return out;
}

// Takes two requests: the file list gives the version, category and page, and the details of the
// one file give its address, name and MD5. The details are fetched only once the version is known
// to differ.
SourceCheck checkWowInterface(const SourceState& source, const SourceEndpoints& endpoints,
                              SourceFetcher& fetcher) {
    const FetchRequest request =
        listRequest(source, endpoints.wowInterface + "/filelist.json", kPlainJson);
    // The address holds no file id, so all WoWInterface sources ask for the same list.
    auto answer = fetcher.getShared(request);
    if (!answer) return failure(answer.error().text());
    if (answer->status == 304) return Unchanged{source.etag, answer->movedTo, std::nullopt};
    if (answer->status != 200) return statusFailure(request, *answer);
    auto files = readWowInterfaceFileList(answer->body);
    if (!files) return failure(files.error().text());
    const WowInterfaceFile* file = findWowInterfaceFile(*files, source.id);
    if (file == nullptr) return failure(fmt::format("WoWInterface lists no file {}", source.id));
    if (!file->forClassicEra()) {
        return failure(fmt::format("WoWInterface's file {} is not for Classic Era", source.id));
    }
    if (!source.lastVersion.empty() && file->version == source.lastVersion) {
        return Unchanged{answer->etag, answer->movedTo, std::nullopt};
    }
    // Sent without an ETag, because the body is needed each time.
    const FetchRequest detailsRequest{
        fmt::format("{}/filedetails/{}.json", endpoints.wowInterface, source.id), kPlainJson,
        std::nullopt};
    auto detailsAnswer = fetcher.get(detailsRequest);
    if (!detailsAnswer) return failure(detailsAnswer.error().text());
    if (detailsAnswer->status != 200) return statusFailure(detailsRequest, *detailsAnswer);
    auto details = readWowInterfaceDetails(detailsAnswer->body, source.id);
    if (!details) return failure(details.error().text());
    // Keeping the old ETag makes the next sync read the list in full and look again.
    if (details->pending) return Unchanged{source.etag, answer->movedTo, std::nullopt};
    NewRelease out;
    // Taken from the list, not the details, since the next check compares lastVersion with the
    // list's version.
    out.version = file->version;
    out.downloadUrl = details->downloadUrl;
    out.pageUrl = file->pageUrl;
    out.fileName = details->fileName;
    out.wowInterfaceCategory = file->categoryId;
    // downloadRelease checks the archive against this digest.
    out.md5 = details->md5;
    out.etag = answer->etag;
    out.movedTo = answer->movedTo;
    return out;
}

// One list is enough here, as the add-on's entry already holds the version and the download
// address.
SourceCheck checkTukui(const SourceState& source, const SourceEndpoints& endpoints,
                       SourceFetcher& fetcher) {
    const FetchRequest request = listRequest(source, endpoints.tukui + "/addons", kPlainJson);
    auto answer = fetcher.getShared(request);
    if (!answer) return failure(answer.error().text());
    if (answer->status == 304) return Unchanged{source.etag, answer->movedTo, std::nullopt};
    if (answer->status != 200) return statusFailure(request, *answer);
    auto addons = readTukuiAddons(answer->body);
    if (!addons) return failure(addons.error().text());
    const TukuiAddon* addon = findTukuiAddon(*addons, source.id);
    if (addon == nullptr) return failure(fmt::format("Tukui lists no add-on {}", source.id));
    if (!addon->forClassicEra()) {
        return failure(fmt::format("Tukui's add-on {} is not for Classic Era", source.id));
    }
    // Tested before the version, so an entry without an address is a failure even when its version
    // has not changed.
    if (addon->downloadUrl.empty()) {
        return failure(fmt::format("Tukui gives no download address for {}", source.id));
    }
    if (!source.lastVersion.empty() && addon->version == source.lastVersion) {
        return Unchanged{answer->etag, answer->movedTo, std::nullopt};
    }
    NewRelease out;
    out.version = addon->version;
    out.downloadUrl = addon->downloadUrl;
    out.pageUrl = addon->pageUrl;
    // The list entry is not asked for a file name; it is cut from the address:
    // ".../files/addon-1.2.zip" gives "addon-1.2.zip", and an address without a slash is used
    // whole.
    const std::size_t slash = addon->downloadUrl.rfind('/');
    out.fileName =
        slash == std::string::npos ? addon->downloadUrl : addon->downloadUrl.substr(slash + 1);
    out.etag = answer->etag;
    out.movedTo = answer->movedTo;
    return out;
}

}  // namespace

SourceCheck checkSource(const SourceState& source, const SourceEndpoints& endpoints,
                        SourceFetcher& fetcher) {
    switch (source.kind) {
        case SourceKind::GitHub:
            return checkGitHub(source, endpoints, fetcher);
        case SourceKind::WowInterface:
            return checkWowInterface(source, endpoints, fetcher);
        case SourceKind::Tukui:
            return checkTukui(source, endpoints, fetcher);
    }
    // Reached only when `kind` holds a value outside the cases above.
    return failure("unknown source kind");
}

}  // namespace veltro::catalogue::sources
