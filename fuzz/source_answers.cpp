// The readers of what catalogue sources publish: GitHub's releases list, the packager's
// release.json, WoWInterface's file list and details, Tukui's add-on list, and the list of
// sources an operator imports. The first byte picks the reader, the rest is its input. Each
// reader either refuses with a reason or keeps its promises, checked here: every release
// has a tag and no draft (nor, unless taken, pre-release) is a candidate, candidates come
// newest first, a chosen asset belongs to its release, every listed entry has its id, and
// every source line's id and category are well formed, its lines in order.
#include <string>

#include "catalogue/sources/github_releases.h"
#include "catalogue/sources/source_list.h"
#include "catalogue/sources/tukui_addons.h"
#include "catalogue/sources/wowinterface_files.h"
#include "fuzz_support.h"

namespace {

using namespace veltro::catalogue::sources;
using veltro::fuzz::check;

void checkReleases(std::string_view text) {
    const auto releases = readGitHubReleases(text);
    if (!releases) {
        check(!releases.error().text().empty(), "a refusal says why");
        return;
    }
    for (const GitHubRelease& release : *releases) {
        check(!release.tagName.empty(), "every release has a tag");
        const auto choice = chooseAssetWithoutManifest(release);
        if (choice) {
            check(choice->asset >= release.assets.data() &&
                      choice->asset < release.assets.data() + release.assets.size(),
                  "the chosen asset is one of the release's");
        }
    }
    for (const Prereleases take : {Prereleases::Skip, Prereleases::Take}) {
        const auto candidates = candidateReleases(*releases, take);
        for (std::size_t i = 0; i < candidates.size(); ++i) {
            check(!candidates[i]->draft, "no draft is a candidate");
            check(take == Prereleases::Take || !candidates[i]->prerelease,
                  "no pre-release is a candidate unless taken");
            if (i > 0) {
                check(candidates[i - 1]->publishedAt >= candidates[i]->publishedAt,
                      "candidates come newest first");
            }
        }
    }
}

void checkManifest(std::string_view text) {
    const auto file = classicFileOfManifest(text);
    if (!file) {
        check(!file.error().text().empty(), "a refusal says why");
        return;
    }
    if (*file) check(!(*file)->empty(), "a named file has a name");
}

void checkWowInterface(veltro::fuzz::ByteSource& input) {
    const std::string uid(input.piece());
    const std::string_view text = input.rest();
    if (const auto files = readWowInterfaceFileList(text)) {
        for (const WowInterfaceFile& file : *files)
            check(!file.uid.empty(), "every file has a UID");
    }
    if (const auto details = readWowInterfaceDetails(text, uid)) {
        check(details->uid == uid, "the details are the asked file's");
        check(!details->downloadUrl.empty(), "the details give a download address");
    }
}

void checkTukui(std::string_view text) {
    if (const auto addons = readTukuiAddons(text)) {
        for (const TukuiAddon& addon : *addons)
            check(!addon.slug.empty(), "every add-on has a slug");
    }
}

void checkSourceList(std::string_view text) {
    const auto sources = parseSourceList(text);
    if (!sources) {
        check(sources.error().text().starts_with("line "), "a refusal names its line");
        return;
    }
    int lastLine = 0;
    for (const SourceLine& source : *sources) {
        check(checkSourceId(source.kind, source.id).has_value(), "every id is well formed");
        check(!source.category || *source.category > 0, "every category is a positive number");
        check(source.line > lastLine, "lines come in order");
        lastLine = source.line;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    veltro::fuzz::ByteSource input(data, size);
    switch (input.byte() % 5) {
        case 0:
            checkReleases(input.rest());
            break;
        case 1:
            checkManifest(input.rest());
            break;
        case 2:
            checkWowInterface(input);
            break;
        case 3:
            checkTukui(input.rest());
            break;
        default:
            checkSourceList(input.rest());
            break;
    }
    return 0;
}
