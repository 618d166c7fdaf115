/*
 * Creates a folder and its missing parents, trying the folder itself first and turning to the
 * parent only when that is missing.
 */
#include "util/make_folders.h"

#include <sys/stat.h>

#include <cerrno>

#include "util/clean_path.h"

namespace veltro {

std::expected<void, Error> makeFolders(const std::string& path, mode_t mode) {
    if (::mkdir(path.c_str(), mode) == 0) return {};
    const int err = errno;
    if (err == EEXIST) {
        struct stat st {};
        // stat follows links, so a link to a folder counts as one; anything else there is reported
        // as ENOTDIR.
        if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return {};
        return std::unexpected(Error::fromErrno("mkdir", path, ENOTDIR));
    }
    if (err != ENOENT) return std::unexpected(Error::fromErrno("mkdir", path, err));
    const std::string parent = dirName(path);
    // Ends the recursion where no parent is left to create, as for a single relative name.
    if (parent == path || parent == "." || parent == "/") {
        return std::unexpected(Error::fromErrno("mkdir", path, err));
    }
    if (auto made = makeFolders(parent, mode); !made) return made;
    // Another process may have made it in the meantime; that is as good as making it.
    if (::mkdir(path.c_str(), mode) == 0 || errno == EEXIST) return {};
    return std::unexpected(Error::fromErrno("mkdir", path, errno));
}

}  // namespace veltro
