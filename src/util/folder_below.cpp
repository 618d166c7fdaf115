/*
 * Opens folders and creates files below an open root folder without following symbolic links.
 * openFolderBelow goes down one name at a time, each opened relative to the descriptor of the
 * level above, so levels already passed are not looked up again by path. Its result is the kind of
 * descriptor createFileIn takes. After a failed open both check whether a link stood there, so
 * that the failure can name it.
 */
#include "util/folder_below.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

namespace veltro {
namespace {

constexpr mode_t kOpenForEveryone = 0777;

// Used only to explain an open that has failed; it may overwrite errno, so callers save that
// first.
bool isLink(int folderFd, const std::string& name) {
    struct stat st {};
    return ::fstatat(folderFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode);
}

std::string joined(std::span<const std::string_view> elements, std::size_t count) {
    std::string path;
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0) path += '/';
        path += elements[i];
    }
    return path;
}

// O_NOFOLLOW refuses a link as the last element of the name; with one element per call
// that is every level.
int openLevel(int parentFd, const std::string& name) {
    return ::openat(parentFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

}  // namespace

std::expected<UniqueFd, BelowFailure> openFolderBelow(int rootFd,
                                                      std::span<const std::string_view> elements,
                                                      mode_t openUp) {
    if (elements.empty()) {
        // A duplicate, so that the result has an owner of its own and `rootFd` stays with the
        // caller.
        UniqueFd root(::fcntl(rootFd, F_DUPFD_CLOEXEC, 0));
        if (root.get() < 0) return std::unexpected(BelowFailure{errno, {}});
        (void)::fchmod(root.get(), openUp);
        return root;
    }
    UniqueFd current(-1);
    for (std::size_t i = 0; i < elements.size(); ++i) {
        const int parentFd = i == 0 ? rootFd : current.get();
        const std::string name(elements[i]);
        bool created = false;
        int fd = openLevel(parentFd, name);
        if (fd < 0 && errno == ENOENT) {
            // Another extraction may make it first; that is as good as making it.
            created = ::mkdirat(parentFd, name.c_str(), kOpenForEveryone) == 0;
            if (!created && errno != EEXIST) return std::unexpected(BelowFailure{errno, {}});
            // Whoever made the folder, it is opened under the same rules, so a link put there
            // meanwhile is refused.
            fd = openLevel(parentFd, name);
        }
        if (fd < 0) {
            const int err = errno;
            if (isLink(parentFd, name))
                return std::unexpected(BelowFailure{err, joined(elements, i + 1)});
            return std::unexpected(BelowFailure{err, {}});
        }
        // The parent's descriptor is given up only here, as mkdirat, the second open and isLink
        // all still need it.
        current = UniqueFd(fd);
        // A folder made by this call keeps its masked mode. One that another process made first
        // counts as already there and gets `openUp`.
        if (i + 1 == elements.size() && !created) (void)::fchmod(fd, openUp);
    }
    return current;
}

std::expected<UniqueFd, BelowFailure> createFileIn(int folderFd, std::string_view name) {
    const std::string leaf(name);
    UniqueFd file(::openat(folderFd, leaf.c_str(),
                           O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC,
                           kOpenForEveryone));
    if (file.get() >= 0) return file;
    const int err = errno;
    if (isLink(folderFd, leaf)) return std::unexpected(BelowFailure{err, leaf});
    return std::unexpected(BelowFailure{err, {}});
}

}  // namespace veltro
