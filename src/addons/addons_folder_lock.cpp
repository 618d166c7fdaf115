#include "addons/addons_folder_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <cerrno>

#include "util/clean_path.h"
#include "util/logger.h"

namespace veltro {
namespace {

constexpr std::string_view kBusy = "another writer holds the lock";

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

std::expected<AddonsFolderLock, Error> AddonsFolderLock::acquire(const std::string& addonsDir) {
    auto fd = lockFile(addonsDir, Wait::Yes);
    if (!fd) return std::unexpected(fd.error());
    return AddonsFolderLock(joinPath(addonsDir, kFileName), std::move(*fd));
}

std::expected<AddonsFolderLock, Error> AddonsFolderLock::tryAcquire(const std::string& addonsDir) {
    auto fd = lockFile(addonsDir, Wait::No);
    if (!fd) return std::unexpected(fd.error());
    return AddonsFolderLock(joinPath(addonsDir, kFileName), std::move(*fd));
}

bool AddonsFolderLock::isBusy(const Error& error) { return error.text().ends_with(kBusy); }

AddonsFolderLock::~AddonsFolderLock() {
    if (m_fd.get() < 0) return;
    // Removed while still locked: a waiter on this file then sees it gone and takes a new one.
    if (stillNamed(m_fd.get(), m_path)) ::unlink(m_path.c_str());
}

}  // namespace veltro
