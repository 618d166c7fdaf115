#include "addons/snapshot_restore.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <set>

#include "addons/restore_leftovers.h"
#include "addons/snapshot_files.h"
#include "base/stop_request.h"
#include "util/clean_path.h"
#include "util/logger.h"
#include "util/make_folders.h"

namespace veltro {
namespace {

using namespace snapshot_files;

constexpr std::string_view kAccounts = "WTF/Account";

std::vector<std::string> elementsOf(std::string_view path) {
    std::vector<std::string> elements;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = std::min(path.find('/', start), path.size());
        elements.emplace_back(path.substr(start, end - start));
        if (end == path.size()) return elements;
        start = end + 1;
    }
}

// A file's place: the open folder that holds it and its name there. No folder means that a
// level on the way does not exist yet.
struct Place {
    UniqueFd folder{-1};
    std::string name;
    bool reached() const { return folder.get() >= 0; }
};

// How a walk treats a symbolic link where a folder belongs.
enum class FolderLinks {
    Refuse,  // the snapshot's own files: nothing in them is a link
    Follow,  // the game's WTF tree: the player's own links (synced storage) are followed,
             // as the snapshot followed them when it read the files
};

// Walks from `rootFd` through `elements` but the last, one level at a time; missing levels
// are created (real folders, never links) when `create` says so. `shown` names the file in
// errors.
std::expected<Place, Error> placeBelow(int rootFd, const std::vector<std::string>& elements,
                                       bool create, FolderLinks links, const std::string& shown) {
    Place place{UniqueFd(::dup(rootFd)), elements.back()};
    if (!place.reached()) return std::unexpected(Error::fromErrno("open", shown, errno));
    const int flags =
        O_RDONLY | O_DIRECTORY | O_CLOEXEC | (links == FolderLinks::Refuse ? O_NOFOLLOW : 0);
    for (std::size_t i = 0; i + 1 < elements.size(); ++i) {
        const char* name = elements[i].c_str();
        const int at = place.folder.get();
        int fd = ::openat(at, name, flags);
        struct stat st {};
        if (fd < 0 && errno == ENOENT && ::fstatat(at, name, &st, AT_SYMLINK_NOFOLLOW) == 0)
            return std::unexpected(Error::pathError(
                "restore", shown, "a link that leads nowhere stands where a folder belongs"));
        if (fd < 0 && errno == ENOENT) {
            if (!create) {
                place.folder = UniqueFd(-1);
                return place;
            }
            if (::mkdirat(at, name, 0777) != 0 && errno != EEXIST)
                return std::unexpected(Error::fromErrno("create a folder for", shown, errno));
            fd = ::openat(at, name, flags);
        }
        if (fd < 0 && (errno == ELOOP || errno == ENOTDIR))
            return std::unexpected(
                Error::pathError("restore", shown,
                                 links == FolderLinks::Refuse
                                     ? "a symbolic link or a file stands where a folder belongs"
                                     : "a file stands where a folder belongs"));
        if (fd < 0) return std::unexpected(Error::fromErrno("open", shown, errno));
        place.folder = UniqueFd(fd);
    }
    return place;
}

// The elements of a settings path below WTF/Account.
std::vector<std::string> belowAccounts(const std::string& path) {
    std::vector<std::string> elements = elementsOf(path);
    elements.erase(elements.begin(), elements.begin() + 2);
    return elements;
}

std::vector<std::string> inSnapshot(const std::string& path) {
    std::vector<std::string> elements = elementsOf(path);
    elements.insert(elements.begin(), std::string(kFilesFolder));
    return elements;
}

// The game's WTF/Account folder, which may itself be reached through a link (players keep
// WTF on synced storage), as may the folders below it.
std::expected<std::optional<UniqueFd>, Error> openAccounts(const std::string& gameFolder,
                                                           bool create) {
    const std::string path = joinPath(gameFolder, kAccounts);
    if (create) {
        if (auto made = makeFolders(path); !made) return std::unexpected(made.error());
    }
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() < 0 && errno == ENOENT && !create) return std::optional<UniqueFd>();
    if (fd.get() < 0) return std::unexpected(Error::fromErrno("open", path, errno));
    return std::optional<UniqueFd>(std::move(fd));
}

std::expected<UniqueFd, Error> openSnapshot(const SnapshotStore& store, const std::string& id) {
    const std::string path = joinPath(store.folder(), id);
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (fd.get() < 0) return std::unexpected(Error::fromErrno("open", path, errno));
    return fd;
}

// Opens a stored file without following a link anywhere below the snapshot's folder.
std::expected<UniqueFd, Error> openStored(int snapshotFd, const std::string& path,
                                          const std::string& shown) {
    auto place = placeBelow(snapshotFd, inSnapshot(path), false, FolderLinks::Refuse, shown);
    if (!place) return std::unexpected(place.error());
    if (!place->reached()) return std::unexpected(Error::fromErrno("open", shown, ENOENT));
    return openRegular(place->folder.get(), place->name);
}

Error mismatch(const std::string& id, const std::string& path) {
    return Error("snapshot " + id + ": the file " + path +
                 " does not match its manifest; nothing is restored");
}

std::expected<RestoreState, Error> stateOf(int accountsFd, const SnapshotFile& file,
                                           const std::string& shown) {
    auto place =
        placeBelow(accountsFd, belowAccounts(file.path), false, FolderLinks::Follow, shown);
    if (!place) return std::unexpected(place.error());
    if (!place->reached()) return RestoreState::Missing;
    struct stat st {};
    if (::fstatat(place->folder.get(), place->name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT) return RestoreState::Missing;
        return std::unexpected(Error::fromErrno("stat", shown, errno));
    }
    if (!S_ISREG(st.st_mode) || std::uint64_t(st.st_size) != file.size)
        return RestoreState::Differs;
    auto fd = openRegular(place->folder.get(), place->name);
    if (!fd) return std::unexpected(fd.error());
    auto read = copyAndDigest(fd->get(), shown, -1, {});
    if (!read) return std::unexpected(read.error());
    return read->sha256 == file.sha256 ? RestoreState::Same : RestoreState::Differs;
}

std::expected<void, Error> writeBack(int snapshotFd, int accountsFd, const SnapshotFile& file,
                                     const RestorePlan& plan) {
    const std::string shown = joinPath(plan.gameFolder, file.path);
    auto stored = openStored(snapshotFd, file.path, file.path);
    if (!stored) return std::unexpected(stored.error());
    auto place = placeBelow(accountsFd, belowAccounts(file.path), true, FolderLinks::Follow, shown);
    if (!place) return std::unexpected(place.error());
    const int folder = place->folder.get();
    const std::string temporary = restoreTemporaryName();
    UniqueFd out(::openat(folder, temporary.c_str(),
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (out.get() < 0) return std::unexpected(Error::fromErrno("create", shown, errno));
    auto fail = [&](Error error) -> std::expected<void, Error> {
        ::unlinkat(folder, temporary.c_str(), 0);
        return std::unexpected(std::move(error));
    };
    // Held until the rename: the clean-up of cut-short restores leaves a locked one alone.
    // The lock belongs to the open file, so a second descriptor keeps it past the close
    // that reports a late write error. Where the file system has no locks the clean-up
    // can't take one either, and leaves the file alone all the same.
    if (::flock(out.get(), LOCK_EX | LOCK_NB) != 0 && errno != ENOLCK && errno != EOPNOTSUPP &&
        errno != ENOTSUP)
        return fail(Error::fromErrno("lock", shown, errno));
    const UniqueFd held(::fcntl(out.get(), F_DUPFD_CLOEXEC, 0));
    if (held.get() < 0) return fail(Error::fromErrno("lock", shown, errno));
    auto copied = copyAndDigest(stored->get(), file.path, out.get(), shown);
    if (!copied) return fail(copied.error());
    if (copied->size != file.size || copied->sha256 != file.sha256)
        return fail(mismatch(plan.id, file.path));
    if (auto synced = sync(out.get(), shown); !synced) return fail(synced.error());
    if (out.close() != 0) return fail(Error::fromErrno("write", shown, errno));
    // The rename replaces whatever has the name, a link included, and never writes through it.
    if (::renameat(folder, temporary.c_str(), folder, place->name.c_str()) != 0)
        return fail(Error::fromErrno("replace", shown, errno));
    (void)sync(folder, shown);
    return {};
}

}  // namespace

std::size_t RestorePlan::count(RestoreState state) const {
    return std::size_t(std::count_if(items.begin(), items.end(),
                                     [state](const RestoreItem& i) { return i.state == state; }));
}

std::expected<RestorePlan, Error> planRestore(const SnapshotStore& store, const std::string& id,
                                              const std::string& gameFolder) {
    if (gameFolder.empty()) return std::unexpected(Error("no game folder to restore into"));
    auto summary = store.find(id);
    if (!summary) return std::unexpected(summary.error());
    auto snapshot = openSnapshot(store, id);
    if (!snapshot) return std::unexpected(snapshot.error());
    for (const SnapshotFile& file : summary->manifest.files) {
        auto stored = openStored(snapshot->get(), file.path, file.path);
        if (!stored) return std::unexpected(mismatch(id, file.path));
        auto read = copyAndDigest(stored->get(), file.path, -1, {});
        if (!read) return std::unexpected(read.error());
        if (read->size != file.size || read->sha256 != file.sha256)
            return std::unexpected(mismatch(id, file.path));
    }

    RestorePlan plan{id, cleanPath(gameFolder), summary->manifest.addons, {}};
    auto accounts = openAccounts(plan.gameFolder, false);
    if (!accounts) return std::unexpected(accounts.error());
    for (const SnapshotFile& file : summary->manifest.files) {
        RestoreState state = RestoreState::Missing;
        if (*accounts) {
            auto found = stateOf((*accounts)->get(), file, joinPath(plan.gameFolder, file.path));
            if (!found) return std::unexpected(found.error());
            state = *found;
        }
        plan.items.push_back({file, state});
    }
    return plan;
}

std::expected<RestoreResult, Error> applyRestore(const SnapshotStore& store,
                                                 const RestorePlan& plan, bool replaceDiffering) {
    const RunningWork work;  // the process ends only after the file being written is in place
    RestoreResult result;
    std::vector<const SnapshotFile*> writes;
    std::vector<std::string> replaced;
    for (const RestoreItem& item : plan.items) {
        if (item.state == RestoreState::Same) {
            ++result.same;
        } else if (item.state == RestoreState::Missing) {
            writes.push_back(&item.file);
        } else if (replaceDiffering) {
            writes.push_back(&item.file);
            replaced.push_back(joinPath(plan.gameFolder, item.file.path));
        } else {
            ++result.kept;
        }
    }
    if (writes.empty()) return result;

    auto snapshot = openSnapshot(store, plan.id);
    if (!snapshot) return std::unexpected(snapshot.error());
    auto accounts = openAccounts(plan.gameFolder, true);
    if (!accounts) return std::unexpected(accounts.error());
    const int accountsFd = (*accounts)->get();
    // Every way is looked at before the first write, so a file where a folder belongs, or
    // a folder where a file does, stops the whole restore rather than half of it. What a
    // cut-short restore left in those folders goes now.
    std::set<std::string> cleaned;
    for (const SnapshotFile* file : writes) {
        const std::string shown = joinPath(plan.gameFolder, file->path);
        auto place =
            placeBelow(accountsFd, belowAccounts(file->path), false, FolderLinks::Follow, shown);
        if (!place) return std::unexpected(place.error());
        if (!place->reached()) continue;
        struct stat st {};
        if (::fstatat(place->folder.get(), place->name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISDIR(st.st_mode))
            return std::unexpected(
                Error::pathError("restore", shown, "a folder stands where the file belongs"));
        if (cleaned.insert(dirName(shown)).second)
            (void)removeRestoreTemporaries(place->folder.get(), dirName(shown));
    }
    if (!replaced.empty()) {
        auto before =
            store.take({plan.gameFolder, SnapshotOperation::Restore, plan.addons, replaced});
        if (!before) return std::unexpected(before.error());
    }
    for (const SnapshotFile* file : writes) {
        // Each file is put back whole or not at all; a stop request ends the run between two.
        if (stopRequested()) return std::unexpected(stoppedError());
        if (auto written = writeBack(snapshot->get(), accountsFd, *file, plan); !written)
            return std::unexpected(written.error());
        log::info("restored {} from snapshot {}", joinPath(plan.gameFolder, file->path), plan.id);
        ++result.restored;
    }
    return result;
}

}  // namespace veltro
