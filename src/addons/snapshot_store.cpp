/*
 * Copies saved-settings files into snapshot folders, reads those folders back and removes old
 * ones. A snapshot is built in a hidden temporary folder: files first, then the manifest, then the
 * flushes, and a rename makes it visible under its id. Writing, pruning and the removal of
 * leftovers run under one lock file, and pruneLocked and removeAbandoned rely on their caller
 * holding it; listing and finding take no lock. No index is kept: the folder listing and the
 * manifests are the state, read again whenever they are needed.
 */
#include "addons/snapshot_store.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <filesystem>
#include <system_error>
#include <tuple>
#include <utility>

#include "addons/snapshot_files.h"
#include "base/stop_request.h"
#include "util/clean_path.h"
#include "util/logger.h"
#include "util/make_folders.h"
#include "util/write_all.h"

namespace veltro {
namespace {

namespace fs = std::filesystem;
using namespace snapshot_files;

// The leading dot matters: isSnapshotId refuses such names, so a half-written folder is neither
// listed, found nor pruned as a snapshot.
constexpr std::string_view kWritingPrefix = ".writing-";
constexpr std::string_view kLockName = ".lock";
// A manifest lists file paths and digests: far below this even for thousands of files.
constexpr std::int64_t kMaxManifestBytes = 16 << 20;

// The absolute path is opened for reading; the relative one becomes both the manifest's path and
// the place of the copy below the files folder.
struct Source {
    std::string absolute;
    std::string relative;  // to the game folder
};

std::string timeText(std::chrono::system_clock::time_point time) {
    using namespace std::chrono;
    const auto ms = floor<milliseconds>(time.time_since_epoch()).count();
    // Division rounds toward zero, so times before the epoch are shifted first to round down. For
    // ms = -1 this gives second -1 and 999 milliseconds, not second 0 and -1.
    const auto seconds = static_cast<std::time_t>(ms >= 0 ? ms / 1000 : (ms - 999) / 1000);
    const auto milli = static_cast<int>(ms - std::int64_t(seconds) * 1000);
    std::tm parts{};
    gmtime_r(&seconds, &parts);
    return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.{:03}Z", parts.tm_year + 1900,
                       parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec,
                       milli);
}

// 2026-12-21T04:30:12.345Z and delete-addon make 20261221T043012.345Z-delete-addon.
std::string idOf(std::string_view time, SnapshotOperation operation) {
    std::string id;
    for (char c : time) {
        if (c != '-' && c != ':') id.push_back(c);
    }
    return id + "-" + std::string(operationName(operation));
}

// An id is joined to the store's folder, so it must be a single path element. Refusing a leading
// dot rules out "." and "..", the lock file and the folders still being written.
bool isSnapshotId(std::string_view id) {
    return !id.empty() && id.front() != '.' && id.find('/') == std::string_view::npos &&
           id.find('\0') == std::string_view::npos;
}

// Holds the store's lock file: one writer or pruner at a time across threads and processes
// (each flock on its own open file conflicts with every other).
std::expected<UniqueFd, Error> lockStore(const std::string& folder) {
    // The lock lasts as long as the returned descriptor stays open, so callers keep it in a local
    // variable until their work is done. The file stays in place afterwards: were it deleted, two
    // processes could hold locks on different files of the same name.
    const std::string path = joinPath(folder, kLockName);
    UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (fd.get() < 0) return std::unexpected(Error::fromErrno("open", path, errno));
    while (::flock(fd.get(), LOCK_EX) != 0) {
        if (errno != EINTR) return std::unexpected(Error::fromErrno("lock", path, errno));
    }
    return fd;
}

// The regular files a request names, each with its path relative to the game folder.
std::expected<std::vector<Source>, Error> collect(const SnapshotRequest& request) {
    const std::string game = cleanPath(request.gameFolder);
    // The trailing slash keeps a sibling out: with the game in "/g/a", the file "/g/ab/x" does not
    // start with "/g/a/". The root already ends in one.
    const std::string prefix = game == "/" ? game : game + "/";
    std::vector<Source> sources;
    auto add = [&](const std::string& path) -> std::expected<void, Error> {
        const std::string clean = cleanPath(path);
        // A path outside the game folder becomes an empty string, which isSettingsPath refuses, so
        // both kinds of wrong path end in the same error.
        const std::string relative =
            clean.starts_with(prefix) ? clean.substr(prefix.size()) : std::string();
        if (!isSettingsPath(relative))
            return std::unexpected(
                Error::pathError("back up", clean, "not a saved-settings file of the game"));
        sources.push_back({clean, relative});
        return {};
    };
    for (const std::string& path : request.paths) {
        std::error_code ec;
        // The link itself is examined, not its target, so a named path that is a symbolic link is
        // skipped. A path that doesn't exist is skipped too, even if the library reports that
        // through `ec`; other errors end the request.
        const fs::file_status status = fs::symlink_status(path, ec);
        if (ec && status.type() != fs::file_type::not_found)
            return std::unexpected(Error::pathError("back up", path, ec.message()));
        if (status.type() == fs::file_type::regular) {
            if (auto added = add(path); !added) return std::unexpected(added.error());
        } else if (status.type() == fs::file_type::directory) {
            // By default the iterator does not descend into linked folders, and linked files are
            // passed over below. One unsuitable regular file in the folder refuses the whole
            // request.
            fs::recursive_directory_iterator it(path, ec), end;
            for (; !ec && it != end; it.increment(ec)) {
                if (!it->is_symlink(ec) && it->is_regular_file(ec)) {
                    if (auto added = add(it->path().string()); !added)
                        return std::unexpected(added.error());
                }
            }
            if (ec) return std::unexpected(Error::pathError("back up", path, ec.message()));
        }
    }
    // Sorting brings duplicates together for the removal below. It also gives the manifest a fixed
    // order, so that take can compare two file lists directly whatever order the paths were
    // requested in.
    std::sort(sources.begin(), sources.end(),
              [](const Source& a, const Source& b) { return a.relative < b.relative; });
    // A file can come in twice, for example by its own name and through its folder. A second copy
    // would fail in copyInto, which insists on creating its target.
    sources.erase(
        std::unique(sources.begin(), sources.end(),
                    [](const Source& a, const Source& b) { return a.relative == b.relative; }),
        sources.end());
    return sources;
}

// A folder being written; removed unless kept.
struct Unfinished {
    std::string path;
    bool keep = false;
    // A failed removal is not reported here; once this writer's lock is gone, removeAbandoned
    // takes the folder for a dead writer's and tries again.
    ~Unfinished() {
        if (keep || path.empty()) return;
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

// Size and digest come from the bytes as they are copied, so they describe the stored copy even if
// the game rewrites the source afterwards. `file` is filled in only once the copy is flushed and
// closed.
std::expected<void, Error> copyInto(const Source& source, const std::string& filesFolder,
                                    SnapshotFile& file) {
    auto in = openRegular(AT_FDCWD, source.absolute);
    if (!in) return std::unexpected(in.error());
    const std::string target = joinPath(filesFolder, source.relative);
    if (auto made = makeFolders(dirName(target), 0700); !made) return std::unexpected(made.error());
    UniqueFd out(
        ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (out.get() < 0) return std::unexpected(Error::fromErrno("create", target, errno));
    auto copied = copyAndDigest(in->get(), source.absolute, out.get(), target);
    if (!copied) return std::unexpected(copied.error());
    if (auto synced = sync(out.get(), target); !synced) return synced;
    // Closed by hand rather than by the destructor, because a late write error may show up only
    // here.
    if (out.close() != 0) return std::unexpected(Error::fromErrno("write", target, errno));
    file = {source.relative, copied->size, std::move(copied->sha256)};
    return {};
}

// Called after the copies, when the sizes and digests are known. A folder without this file can't
// be read as a snapshot.
std::expected<void, Error> writeManifest(const std::string& folder,
                                         const SnapshotManifest& manifest) {
    const std::string path = joinPath(folder, kManifestName);
    UniqueFd out(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (out.get() < 0) return std::unexpected(Error::fromErrno("create", path, errno));
    if (!writeAll(out.get(), encodeManifest(manifest)))
        return std::unexpected(Error::fromErrno("write", path, errno));
    if (auto synced = sync(out.get(), path); !synced) return synced;
    if (out.close() != 0) return std::unexpected(Error::fromErrno("write", path, errno));
    return {};
}

std::expected<void, Error> syncFolder(const std::string& path) {
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() < 0) return std::unexpected(Error::fromErrno("open", path, errno));
    return sync(fd.get(), path);
}

// Every folder of a snapshot being written, deepest first, so that each new entry is on
// disk before the rename makes the snapshot visible.
std::expected<void, Error> syncFolders(const std::string& root) {
    // The iterator yields a folder before what lies in it, so walking this list backwards flushes
    // children before their parents, and the root last.
    std::vector<std::string> folders{root};
    std::error_code ec;
    for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
        if (it->is_directory(ec) && !it->is_symlink(ec)) folders.push_back(it->path().string());
    }
    if (ec) return std::unexpected(Error::pathError("flush", root, ec.message()));
    for (auto it = folders.rbegin(); it != folders.rend(); ++it) {
        if (auto synced = syncFolder(*it); !synced) return synced;
    }
    return {};
}

std::expected<SnapshotSummary, Error> readSummary(const std::string& folder,
                                                  const std::string& id) {
    const std::string path = joinPath(joinPath(folder, id), kManifestName);
    auto fd = openRegular(AT_FDCWD, path);
    if (!fd) return std::unexpected(fd.error());
    struct stat st {};
    if (::fstat(fd->get(), &st) != 0) return std::unexpected(Error::fromErrno("stat", path, errno));
    // Checked before the buffer is allocated, so an oversized file can't claim that much memory.
    if (st.st_size > kMaxManifestBytes)
        return std::unexpected(Error::pathError("read", path, "the manifest is too large"));
    std::string text(std::size_t(st.st_size), '\0');
    std::size_t got = 0;
    while (got < text.size()) {
        const ssize_t n = ::read(fd->get(), text.data() + got, text.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::unexpected(Error::fromErrno("read", path, errno));
        // The file became shorter since fstat. The text is cut to what was read, and
        // decodeManifest judges it.
        if (n == 0) break;
        got += std::size_t(n);
    }
    text.resize(got);
    auto manifest = decodeManifest(text);
    if (!manifest) return std::unexpected(Error(path + ": " + manifest.error().text()));
    // The byte count adds up the sizes in the manifest; the stored files themselves are neither
    // measured nor checked here.
    SnapshotSummary summary{id, std::move(*manifest), 0};
    for (const SnapshotFile& file : summary.manifest.files) summary.bytes += file.size;
    return summary;
}

// An unreadable snapshot is logged and left out instead of failing the list. Since pruneLocked
// works from this list, such a folder is not pruned either.
std::vector<SnapshotSummary> listIn(const std::string& folder) {
    std::vector<SnapshotSummary> found;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string id = it->path().filename().string();
        if (!isSnapshotId(id) || it->is_symlink(ec) || !it->is_directory(ec)) continue;
        auto summary = readSummary(folder, id);
        if (!summary) {
            log::info("saved settings snapshot {} passed over: {}", id, summary.error().text());
            continue;
        }
        found.push_back(std::move(*summary));
    }
    std::sort(found.begin(), found.end(), [](const SnapshotSummary& a, const SnapshotSummary& b) {
        // Manifest times have a fixed width with the largest unit first, so comparing them as text
        // compares them by time. The id settles equal times and keeps the order stable between
        // calls.
        return std::tie(a.manifest.time, a.id) > std::tie(b.manifest.time, b.id);
    });
    return found;
}

// A writer holds a lock on its ".writing-*" folder from just after making it until it is
// renamed into place or removed; the system drops the lock when the writer dies, however it
// dies. So a folder whose lock can be had is a dead writer's, whatever its name says (a
// process id is reused; a writer on another machine sharing the folder has none here).
// Folders of earlier versions, which took no such lock, count as dead: they were written
// under the store's lock, which the caller holds.
std::expected<UniqueFd, Error> lockWriting(const std::string& path) {
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (fd.get() < 0) return std::unexpected(Error::fromErrno("open", path, errno));
    // Does not wait: a lock held elsewhere comes back as an error, which removeAbandoned reads as
    // a live writer. Only an interrupted call is repeated.
    while (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno != EINTR) return std::unexpected(Error::fromErrno("lock", path, errno));
    }
    return fd;
}

// The caller must hold the store's lock. A new writer's folder exists for a moment before it is
// locked, and without the store's lock it could be taken for a dead one in that gap.
std::size_t removeAbandoned(const std::string& folder) {
    std::size_t removed = 0;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (!name.starts_with(kWritingPrefix)) continue;
        // Held while the folder goes, so no writer can be mid-way in it.
        auto held = lockWriting(it->path().string());
        if (!held) continue;  // a live writer's, or not a folder
        std::error_code gone;
        fs::remove_all(it->path(), gone);
        if (gone) {
            log::info("could not remove {}, a snapshot whose writing was cut short: {}", name,
                      gone.message());
            continue;
        }
        log::info("removed {}, a snapshot whose writing was cut short", name);
        ++removed;
    }
    return removed;
}

void removeSnapshot(const std::string& folder, const std::string& id, std::string_view reason) {
    std::error_code ec;
    fs::remove_all(joinPath(folder, id), ec);
    if (ec)
        log::info("saved settings snapshot {} could not be removed ({}): {}", id, reason,
                  ec.message());
    else
        log::info("saved settings snapshot {} removed: {}", id, reason);
}

// `taken` names the snapshot just written, if any. It and the newest one are never removed,
// whatever the limits say: a limit of 0 keeps only them, never nothing.
void pruneLocked(const std::string& folder, const RetentionLimits& limits,
                 std::chrono::system_clock::time_point now, std::string_view taken) {
    const std::vector<SnapshotSummary> all = listIn(folder);  // newest first
    const std::int64_t nowSeconds =
        std::chrono::floor<std::chrono::seconds>(now.time_since_epoch()).count();
    // Index 0 is the newest by manifest time, which need not be the one just written: after the
    // clock is set back, older snapshots can carry later times.
    const auto isProtected = [&](std::size_t i) { return i == 0 || all[i].id == taken; };
    std::vector<std::size_t> kept;  // indices into `all`, newest first
    std::uint64_t total = 0;
    for (std::size_t i = 0; i < all.size(); ++i) {
        // A time that can't be converted counts as the epoch and so as very old. A time in the
        // future gives a negative age, which passes as young.
        const std::int64_t age = nowSeconds - manifestSeconds(all[i].manifest.time).value_or(0);
        // Either limit is enough to keep a snapshot. With limits of 50 and 30 days, index 60 at 10
        // days stays and index 10 at 200 days stays, but index 60 at 40 days goes.
        if (isProtected(i) || i < limits.keepNewest || age < limits.keepYounger.count()) {
            kept.push_back(i);
            total += all[i].bytes;
            continue;
        }
        removeSnapshot(folder, all[i].id,
                       fmt::format("older than {} days and not among the newest {}",
                                   limits.keepYounger.count() / 86400, limits.keepNewest));
    }
    // The oldest go first; the protected ones stay whatever their size.
    for (auto it = kept.rbegin(); it != kept.rend() && total > limits.maxBytes; ++it) {
        if (isProtected(*it)) continue;
        total -= all[*it].bytes;
        removeSnapshot(
            folder, all[*it].id,
            fmt::format("the snapshots together took more than {} bytes", limits.maxBytes));
    }
}

}  // namespace

SnapshotStore::SnapshotStore(std::string folder, RetentionLimits limits, SnapshotClock clock)
    : m_folder(std::move(folder)), m_limits(limits), m_clock(std::move(clock)) {}

std::expected<std::optional<SnapshotTaken>, Error> SnapshotStore::take(
    const SnapshotRequest& request) const {
    const RunningWork work;  // the process ends only after the folder being written is gone
    auto sources = collect(request);
    if (!sources) return std::unexpected(sources.error());
    // Nothing to save is a success without a snapshot, decided before the store's folder is needed
    // or created.
    if (sources->empty()) return std::nullopt;
    if (m_folder.empty()) return std::unexpected(Error("no folder for snapshots: HOME is not set"));
    if (auto made = makeFolders(m_folder, 0700); !made) return std::unexpected(made.error());
    // Held until the function returns, through comparing, renaming and pruning, so no other writer
    // can change the list in between.
    auto lock = lockStore(m_folder);
    if (!lock) return std::unexpected(lock.error());

    // Before the write, not after it: a full disk of dead writers' folders would otherwise
    // fail every snapshot, and never reach the clean-up.
    removeAbandoned(m_folder);

    SnapshotManifest manifest{
        timeText(m_clock()), cleanPath(request.gameFolder), request.operation, request.addons, {}};
    // The temporary folder lies in the store itself, so the final rename stays on one file system.
    // mkdtemp replaces the X's in this string, which from then on holds the real path.
    std::string temporary =
        joinPath(m_folder, std::string(kWritingPrefix) + std::to_string(::getpid()) + "-XXXXXX");
    if (::mkdtemp(temporary.data()) == nullptr)
        return std::unexpected(Error::fromErrno("create", temporary, errno));
    // Declared before `unfinished`, so the lock outlasts the folder's removal.
    auto writing = lockWriting(temporary);
    Unfinished unfinished{temporary};
    if (!writing) return std::unexpected(writing.error());
    const std::string filesFolder = joinPath(temporary, kFilesFolder);
    for (const Source& source : *sources) {
        // A stop request ends the writing between two files; the folder being written goes.
        if (stopRequested()) return std::unexpected(stoppedError());
        SnapshotFile file;
        if (auto copied = copyInto(source, filesFolder, file); !copied)
            return std::unexpected(copied.error());
        manifest.files.push_back(std::move(file));
    }

    // The digests are known only after copying, so the comparison comes here and `unfinished`
    // discards the copy on a match. Only the newest readable snapshot of the same game folder
    // counts: after states A, B and again A, the last A is written anew. Time, operation and
    // add-ons are not compared.
    for (const SnapshotSummary& existing : listIn(m_folder)) {
        if (existing.manifest.gameFolder != manifest.gameFolder) continue;
        if (existing.manifest.files != manifest.files) break;
        log::info("saved settings unchanged since snapshot {}; no new snapshot", existing.id);
        return SnapshotTaken{existing.id, false};
    }

    if (auto written = writeManifest(temporary, manifest); !written)
        return std::unexpected(written.error());
    if (auto synced = syncFolders(temporary); !synced) return std::unexpected(synced.error());
    const std::string id = idOf(manifest.time, manifest.operation);
    std::string name = id;
    // Renaming onto a folder that has content fails, so an existing snapshot is not replaced. A
    // second one with the same id gets "-2", the next "-3"; the bound on `n` ends the search.
    for (int n = 2;; ++n) {
        if (::rename(temporary.c_str(), joinPath(m_folder, name).c_str()) == 0) break;
        if ((errno != EEXIST && errno != ENOTEMPTY) || n > 1000)
            return std::unexpected(Error::fromErrno("rename", temporary, errno));
        name = id + "-" + std::to_string(n);
    }
    // From here on the folder is a visible snapshot and no longer the destructor's to remove.
    unfinished.keep = true;
    (void)syncFolder(m_folder);
    log::info("saved settings snapshot {} written: {} files", name, manifest.files.size());
    // This must be pruneLocked, not prune: prune would lock the same file through a second
    // descriptor and wait forever for the lock this call holds.
    pruneLocked(m_folder, m_limits, m_clock(), name);
    return SnapshotTaken{name, true};
}

std::vector<SnapshotSummary> SnapshotStore::list() const { return listIn(m_folder); }

std::expected<SnapshotSummary, Error> SnapshotStore::find(const std::string& id) const {
    // Checked before any path is built, so an id can't lead out of the store's folder.
    if (!isSnapshotId(id))
        return std::unexpected(Error("no saved settings snapshot is named \"" + id + "\""));
    return readSummary(m_folder, id);
}

std::size_t SnapshotStore::removeLeftovers() const {
    std::error_code ec;
    // The folder is not created just to be cleaned: a store that was never written has no
    // leftovers.
    if (m_folder.empty() || !fs::is_directory(m_folder, ec)) return 0;
    auto lock = lockStore(m_folder);
    if (!lock) {
        log::info("snapshot leftovers not looked for: {}", lock.error().text());
        return 0;
    }
    return removeAbandoned(m_folder);
}

void SnapshotStore::prune() const {
    std::error_code ec;
    if (m_folder.empty() || !fs::is_directory(m_folder, ec)) return;
    auto lock = lockStore(m_folder);
    if (!lock) {
        log::info("snapshots not pruned: {}", lock.error().text());
        return;
    }
    removeAbandoned(m_folder);
    // Nothing was just written, so the empty name matches no id and only the newest snapshot is
    // protected.
    pruneLocked(m_folder, m_limits, m_clock(), {});
}

}  // namespace veltro
