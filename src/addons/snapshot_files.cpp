/*
 * Opens, copies and flushes files, turning a failed system call into an Error that names the path.
 * copyAndDigest hashes and writes each block in the same pass, so the size and digest describe
 * exactly the bytes that were read and not a second reading.
 */
#include "addons/snapshot_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>

#include "addons/file_digest.h"
#include "util/write_all.h"

namespace veltro::snapshot_files {

std::expected<UniqueFd, Error> openRegular(int folderFd, const std::string& path) {
    UniqueFd fd(::openat(folderFd, path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (fd.get() < 0) return std::unexpected(Error::fromErrno("open", path, errno));
    struct stat st {};
    // Asked of the open descriptor and not of the path, so the file that is checked is the file
    // that is answered.
    if (::fstat(fd.get(), &st) != 0) return std::unexpected(Error::fromErrno("stat", path, errno));
    if (!S_ISREG(st.st_mode)) return std::unexpected(Error::notRegularFile(path));
    return fd;
}

std::expected<Copied, Error> copyAndDigest(int from, const std::string& fromName, int to,
                                           const std::string& toName) {
    std::array<char, 64 * 1024> buffer{};
    Sha256 digest;
    Copied copied;
    for (;;) {
        const ssize_t got = ::read(from, buffer.data(), buffer.size());
        // A signal can interrupt a read before it delivers anything; that is retried, not
        // reported.
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return std::unexpected(Error::fromErrno("read", fromName, errno));
        // Only zero ends the copy, since a read may fill just part of the buffer: 70000 bytes may
        // come as 65536 and then 4464.
        if (got == 0) break;
        const std::string_view bytes(buffer.data(), std::size_t(got));
        digest.add(bytes);
        copied.size += std::uint64_t(got);
        if (to >= 0 && !writeAll(to, bytes))
            return std::unexpected(Error::fromErrno("write", toName, errno));
    }
    copied.sha256 = digest.hex();
    return copied;
}

std::expected<void, Error> sync(int fd, const std::string& path) {
    if (::fsync(fd) != 0) return std::unexpected(Error::fromErrno("flush", path, errno));
    return {};
}

}  // namespace veltro::snapshot_files
