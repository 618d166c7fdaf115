#include "addons/addons_folder_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "util/clean_path.h"
#include "util/logger.h"

namespace veltro {
namespace {

constexpr std::string_view kBusy = "another writer holds the lock";

// The lock files that this thread holds, for the inner handles of a thread that takes its
// lock again.
thread_local std::vector<std::string> t_held;

// Whether the open file is still the one that the path names.
bool stillNamed(int fd, const std::string& path) {
    struct stat open {};
    struct stat named {};
    return ::fstat(fd, &open) == 0 && ::lstat(path.c_str(), &named) == 0 &&
           open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

enum class Wait { Yes, No };

std::expected<UniqueFd, Error> lockFile(const std::string& addonsDir, Wait wait) {
    const std::string path = joinPath(addonsDir, AddonsFolderLock::kFileName);
    bool waited = false;
    for (;;) {
        if (stopRequested()) return std::unexpected(stoppedError());
        UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644));
        if (fd.get() < 0) return std::unexpected(Error::fromErrno("lock", path, errno));
        if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
            if (errno != EWOULDBLOCK) return std::unexpected(Error::fromErrno("lock", path, errno));
            if (wait == Wait::No) return std::unexpected(Error::pathError("lock", path, kBusy));
            if (!waited) log::info("waiting for another writer of {} to finish", addonsDir);
            waited = true;
            while (::flock(fd.get(), LOCK_EX) != 0) {
                // A signal cut the wait short: a stop request ends it, anything else waits on.
                if (errno != EINTR) return std::unexpected(Error::fromErrno("lock", path, errno));
                if (stopRequested()) return std::unexpected(stoppedError());
            }
        }
        // The last holder removed the file, or the folder went and came back: take the new one.
        if (!stillNamed(fd.get(), path)) continue;
        // The request may have come while this waited: begin nothing new after it.
        if (stopRequested()) return std::unexpected(stoppedError());
        if (waited) log::info("{} is free again", addonsDir);
        return fd;
    }
}

}  // namespace

AddonsFolderLock::AddonsFolderLock(std::string path, UniqueFd fd)
    : m_path(std::move(path)), m_fd(std::move(fd)) {
    if (m_fd.get() < 0) return;
    m_work = std::make_unique<RunningWork>();
    t_held.push_back(m_path);
}

std::expected<AddonsFolderLock, Error> AddonsFolderLock::take(const std::string& addonsDir,
                                                              bool wait) {
    std::string path = joinPath(cleanPath(addonsDir), kFileName);
    if (std::ranges::find(t_held, path) != t_held.end())
        return AddonsFolderLock(std::move(path), UniqueFd(-1));
    auto fd = lockFile(addonsDir, wait ? Wait::Yes : Wait::No);
    if (!fd) return std::unexpected(fd.error());
    return AddonsFolderLock(std::move(path), std::move(*fd));
}

std::expected<AddonsFolderLock, Error> AddonsFolderLock::acquire(const std::string& addonsDir) {
    return take(addonsDir, true);
}

std::expected<AddonsFolderLock, Error> AddonsFolderLock::tryAcquire(const std::string& addonsDir) {
    return take(addonsDir, false);
}

bool AddonsFolderLock::isBusy(const Error& error) { return error.text().ends_with(kBusy); }

AddonsFolderLock::~AddonsFolderLock() {
    if (m_fd.get() < 0) return;
    if (const auto held = std::ranges::find(t_held, m_path); held != t_held.end())
        t_held.erase(held);
    // Removed while still locked: a waiter on this file then sees it gone and takes a new one.
    if (stillNamed(m_fd.get(), m_path)) ::unlink(m_path.c_str());
}

}  // namespace veltro
