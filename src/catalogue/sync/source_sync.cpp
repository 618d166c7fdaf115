/*
 * Goes through the stored sources one by one, asks each what is new and imports the release it
 * offers. checkSource answers with one of three results: unchanged, a new release or a failure. A
 * release goes through importRelease, which downloads it to a temporary file, checks the archive,
 * settles the category and hands the file to addAddonArchive. Whatever happened ends up in two
 * places, the source's row, which steers the next sync, and an outcome in the report. A failure
 * stays with its source, and the loop goes on.
 */
#include "catalogue/sync/source_sync.h"

#include <unistd.h>
#include <atomic>
#include <filesystem>

#include "catalogue/archive_add/addon_add.h"
#include "catalogue/archive_add/archive_check.h"
#include "catalogue/sources/classic_toc.h"
#include "catalogue/sources/json_fields.h"
#include "catalogue/sources/release_download.h"
#include "catalogue/sources/source_check.h"
#include "catalogue/sync/category_map.h"
#include "catalogue/sync/source_store.h"
#include "util/logger.h"

namespace veltro::catalogue {
namespace {

using sources::SourceKind;

std::string describe(const SourceRecord& record) {
    return std::string(sources::sourceKindName(record.kind)) + " " + record.id;
}

// A download's own name in the work folder, unique within this process and among processes.
std::filesystem::path downloadPath(const std::string& folder) {
    static std::atomic<unsigned> counter{0};
    return std::filesystem::path(folder) /
           ("veltro-sync-" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + ".zip");
}

// WoWInterface's wording of its category number, from its category list (read once a sync);
// empty when the list or the number is not there.
std::string wowInterfaceCategoryTitle(sources::SourceFetcher& fetcher, const SyncSettings& settings,
                                      std::int64_t category) {
    // The title only helps to choose a category, so a failed request, a status other than 200 or a
    // body that is no JSON array gives an empty title and does not fail the import.
    auto answer = fetcher.getShared(
        {settings.endpoints.wowInterface + "/categorylist.json", sources::kPlainJson, {}});
    if (!answer || answer->status != 200) return {};
    auto list = sources::parseAnswer(answer->body, "WoWInterface's category list");
    if (!list || !list->is_array()) return {};
    for (const auto& entry : *list) {
        if (!entry.is_object()) continue;
        if (sources::integerField(entry, "UICATID") != category) continue;
        return sources::textField(entry, "UICATTitle").value_or("");
    }
    return {};
}

// The category a new add-on goes to when its source names none.
std::int64_t mappedCategory(Store& store, sources::SourceFetcher& fetcher,
                            const SyncSettings& settings, const sources::NewRelease& release,
                            const ArchiveContents& contents, const std::string& folder) {
    std::optional<std::int64_t> mapped;
    if (release.wowInterfaceCategory) {
        mapped = categoryOfWording(
            wowInterfaceCategoryTitle(fetcher, settings, *release.wowInterfaceCategory));
    }
    // The .toc files are read only when the source's own wording led to no category.
    if (!mapped) {
        // The add-on's own folder first, then its companions.
        std::vector<const std::vector<TocEntry>*> order;
        // With top folders Bar, Foo and Foo_Options and folder Foo, the order is Foo, Bar,
        // Foo_Options. A folder that the archive does not have adds nothing here, and all top
        // folders follow in their own order. The pointers refer into contents, which outlives the
        // loops.
        if (auto it = contents.topFolders.find(folder); it != contents.topFolders.end())
            order.push_back(&it->second);
        for (const auto& [name, tocs] : contents.topFolders) {
            if (name != folder) order.push_back(&tocs);
        }
        for (const auto* tocs : order) {
            for (const auto& toc : *tocs) {
                // Assigns and tests at once: the first .toc whose wording maps to a category
                // decides. This break leaves only the current folder, so the outer loop needs its
                // own test below.
                if ((mapped = categoryOfWording(tocCategory(toc.text)))) break;
            }
            if (mapped) break;
        }
    }
    // A mapped category counts only if the store has it. When it is missing, or the categories
    // cannot be read, the answer is the catch-all category.
    auto known = store.categories();
    if (mapped && known) {
        for (const auto& c : *known) {
            if (c.id == *mapped) return *mapped;
        }
    }
    return kCatchAllCategory;
}

// A catch-all category that exists is left as it is. Failing to read the categories is an error
// here, while mappedCategory takes it as a reason for the catch-all.
std::expected<void, Error> ensureCatchAll(Store& store) {
    auto known = store.categories();
    if (!known) return std::unexpected(known.error());
    for (const auto& c : *known) {
        if (c.id == kCatchAllCategory) return {};
    }
    return store.putCategory(catchAllCategory());
}

// The folder `add` would take for the add-on: the given or known name, else the one it tells.
std::optional<std::string> knownFolder(const SourceRecord& record) {
    if (!record.givenName.empty()) return record.givenName;
    if (!record.addonName.empty()) return record.addonName;
    return std::nullopt;
}

struct Imported {
    AddResult result;
    std::string pageUrl;
};

// An error about the downloaded file, told by the release's own file name: the work folder's
// name means nothing to whoever reads `source list`.
Error aboutRelease(const Error& error, const std::filesystem::path& path,
                   const std::string& fileName) {
    std::string text = error.text();
    const std::string where = path.string();
    // Replaces every occurrence of the path: "/work/x.zip: too large" becomes "Foo.zip: too
    // large". The search goes on behind the inserted name, so a file name that itself contains the
    // path cannot keep the loop running.
    for (auto at = text.find(where); at != std::string::npos; at = text.find(where, at)) {
        text.replace(at, where.size(), fileName);
        at += fileName.size();
    }
    return Error(text);
}

std::expected<Imported, Error> importRelease(Store& store, const Files& files,
                                             const SyncSettings& settings,
                                             sources::SourceFetcher& fetcher,
                                             const SourceRecord& record,
                                             const sources::NewRelease& release,
                                             const Clock& clock) {
    const auto path = downloadPath(settings.workFolder);
    // Declared before the download starts, so the file is deleted on every way out, including a
    // download that broke off halfway. The error_code form of remove keeps a failed deletion from
    // throwing out of the destructor.
    struct Removal {
        std::filesystem::path path;
        ~Removal() {
            std::error_code ec;
            std::filesystem::remove(path, ec);
        }
    } removal{path};
    if (auto got = sources::downloadRelease(release, fetcher, path.string(), settings.limitBytes);
        !got) {
        return std::unexpected(aboutRelease(got.error(), path, release.fileName));
    }
    auto contents = checkAddonArchive(path.string(), settings.limitBytes);
    if (!contents) return std::unexpected(aboutRelease(contents.error(), path, release.fileName));
    if (release.needsClassicToc) {
        // One matching .toc in any top folder is enough; an archive without a .toc that declares
        // it is refused before the store is touched.
        bool classic = false;
        for (const auto& [folder, tocs] : contents->topFolders) {
            for (const auto& toc : tocs)
                classic = classic || sources::tocDeclaresClassicEra(toc.text);
        }
        if (!classic) {
            return std::unexpected(Error(release.fileName +
                                         ": no .toc of the release's only archive declares the "
                                         "Classic Era client (Interface 11xxx)"));
        }
    }
    AddOptions options;
    options.name = knownFolder(record);
    options.limitBytes = settings.limitBytes;
    // A category set on the source is passed on with every import, also for an add-on that exists
    // already.
    if (record.category) {
        options.categories = {*record.category};
    } else {
        // A known add-on keeps the categories it has (an operator may have moved it).
        auto existing = record.addonName.empty() ? std::expected<std::optional<Addon>, Error>{}
                                                 : store.addonByName(record.addonName);
        if (!existing) return std::unexpected(existing.error());
        if (!*existing) {
            // The folder is only known for sure after `add` tells it; a new add-on's folder
            // is the one `add` picks, which the mapping reads first when it is known.
            const std::string folder = options.name.value_or(
                contents->topFolders.size() == 1 ? contents->topFolders.begin()->first : "");
            // Without a given or known name, folder is taken from the archive only when it has a
            // single top folder.
            const std::int64_t category =
                mappedCategory(store, fetcher, settings, release, *contents, folder);
            // mappedCategory may answer with the catch-all category without knowing whether the
            // store has it, so it is made before the add-on is put into it.
            if (category == kCatchAllCategory) {
                if (auto made = ensureCatchAll(store); !made) {
                    return std::unexpected(made.error());
                }
            }
            options.categories = {category};
        }
    }
    auto added = addAddonArchive(store, files, path.string(), options, clock);
    if (!added) return std::unexpected(aboutRelease(added.error(), path, release.fileName));
    return Imported{*added, release.pageUrl};
}

}  // namespace

int SyncReport::count(SourceOutcome::Kind kind) const {
    int n = 0;
    for (const auto& o : outcomes) n += o.kind == kind ? 1 : 0;
    return n;
}

SyncReport syncSources(Store& store, const Files& files, const SyncSettings& settings,
                       sources::HostGate& gate, const Clock& clock,
                       const std::function<bool()>& stop) {
    SyncReport report;
    SourceStore table(store);
    auto all = table.all();
    // The unreadable table is reported as one failed outcome, so anyFailed() is true even though
    // no source was tried.
    if (!all) {
        log::error("sync: {}", all.error().text());
        report.outcomes.push_back(
            {"the sources table", SourceOutcome::Kind::Failed, {}, 0, all.error().text()});
        return report;
    }
    sources::SourceFetcher fetcher(settings.fetch, gate);
    for (SourceRecord record : *all) {
        // Asked before a source is begun, so the one under way is finished and saved first.
        // Sources not reached get no outcome, and their rows stay as they are.
        if (stop && stop()) break;
        // The row is found by this id when it is saved, because record.id may be replaced below:
        // for a rename from a/old to a/new, update looks for a/old and writes a/new.
        const std::string storedId = record.id;
        SourceOutcome outcome;
        outcome.source = describe(record);
        sources::SourceState state;
        state.kind = record.kind;
        state.id = record.id;
        state.prereleases =
            record.prerelease ? sources::Prereleases::Take : sources::Prereleases::Skip;
        // After a failed try the row still holds its old tag; it is only held back from this
        // check.
        state.etag = record.lastTryFailed ? "" : record.etag;
        state.lastVersion = record.lastVersion;
        state.lastTryFailed = record.lastTryFailed;
        const auto check = sources::checkSource(state, settings.endpoints, fetcher);

        std::optional<std::string> failure;
        if (const auto* same = std::get_if<sources::Unchanged>(&check)) {
            record.etag = same->etag;
            if (same->newId) record.id = *same->newId;
            outcome.kind = SourceOutcome::Kind::Unchanged;
        } else if (const auto* release = std::get_if<sources::NewRelease>(&check)) {
            // The record is changed only after the import succeeded, so a failed one leaves the
            // tag, id, version and page of the last good try.
            auto imported = importRelease(store, files, settings, fetcher, record, *release, clock);
            if (!imported) {
                failure = imported.error().text();
            } else {
                record.etag = release->etag;
                if (release->newId) record.id = *release->newId;
                record.lastVersion = release->version;
                // The name comes from what add answered. When no name was given, knownFolder uses
                // it for the next import.
                record.addonName = imported->result.name;
                if (!imported->pageUrl.empty()) record.pageUrl = imported->pageUrl;
                // Even when the bytes were the same and no new version was recorded, the tag and
                // version text above move on to this release.
                outcome.kind = imported->result.unchanged ? SourceOutcome::Kind::SameBytes
                                                          : SourceOutcome::Kind::Imported;
                outcome.version = imported->result.version;
            }
        } else {
            // CheckFailure is the one alternative left. With a further one in the variant,
            // std::get would throw here and end the whole sync.
            failure = std::get<sources::CheckFailure>(check).text;
        }

        if (failure) {
            // The old tag stays: it still names what the add-on holds.
            record.lastError = *failure;
            record.lastTryFailed = true;
            outcome.kind = SourceOutcome::Kind::Failed;
            outcome.text = *failure;
            log::error("sync: {}: {}", outcome.source, *failure);
        } else {
            // An unchanged source counts as a success too, so it clears an earlier error. The time
            // is taken after the import, not at the start of the try.
            record.lastError.clear();
            record.lastTryFailed = false;
            record.lastSuccess = clock();
            if (outcome.kind == SourceOutcome::Kind::Imported) {
                log::info("sync: {}: imported {} version {} ({})", outcome.source, record.addonName,
                          outcome.version, record.lastVersion);
            }
        }
        outcome.addonName = record.addonName;
        // Failed tries are saved as well, since lastTryFailed has to reach the next sync. If
        // saving fails, a success turns into a failure, but a source that had already failed keeps
        // its first reason.
        if (auto saved = table.update(storedId, record); !saved) {
            log::error("sync: {}: {}", outcome.source, saved.error().text());
            if (outcome.kind != SourceOutcome::Kind::Failed) {
                outcome.kind = SourceOutcome::Kind::Failed;
                outcome.text = saved.error().text();
            }
        }
        report.outcomes.push_back(std::move(outcome));
    }
    return report;
}

}  // namespace veltro::catalogue
