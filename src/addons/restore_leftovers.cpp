/*
 * Names the temporary files of a restore and removes those whose writer has ended.
 * restoreTemporaryName builds the form that isRestoreTemporaryName parses, so the two must change
 * together. The clean-up expands the SavedVariables folders, opens each one, gathers the matching
 * names, then opens, checks and locks each file before it unlinks it. Whatever fails a check is
 * passed over without an error.
 */
#include "addons/restore_leftovers.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <random>
#include <vector>

#include "util/clean_path.h"
#include "util/file_pattern.h"
#include "util/logger.h"
#include "util/unique_fd.h"

namespace veltro {
namespace {

constexpr std::string_view kPrefix = ".veltro-restore-";

// "123" then "-": advances `text` past both; false when the run is empty or too long.
bool digitRun(std::string_view& text, bool last) {
    std::size_t n = 0;
    while (n < text.size() && text[n] >= '0' && text[n] <= '9') ++n;
    // The run is only measured and not converted, so even 20 digits cannot overflow a number.
    if (n == 0 || n > 20) return false;
    text.remove_prefix(n);
    if (last) return text.empty();
    if (text.empty() || text.front() != '-') return false;
    text.remove_prefix(1);
    return true;
}

// Gathers all names and closes the listing first, so that the caller does not unlink entries while
// readdir is still walking them. A folder that cannot be listed gives no names.
std::vector<std::string> namesIn(int folderFd) {
    std::vector<std::string> names;
    // closedir closes the descriptor behind its stream, so it gets a duplicate and folderFd stays
    // open for the caller. Both share one read position, so folderFd must still stand at the start
    // of the folder.
    const int fd = ::fcntl(folderFd, F_DUPFD_CLOEXEC, 0);
    if (fd < 0) return names;
    DIR* dir = ::fdopendir(fd);
    if (dir == nullptr) {
        ::close(fd);
        return names;
    }
    while (const dirent* entry = ::readdir(dir)) {
        if (isRestoreTemporaryName(entry->d_name)) names.emplace_back(entry->d_name);
    }
    ::closedir(dir);
    return names;
}

}  // namespace

std::string restoreTemporaryName() {
    // The process id separates running processes and the counter separates writes within one. The
    // random part guards against a process id that is used again after its first owner left a file
    // behind.
    static std::atomic<unsigned> counter{0};
    thread_local std::mt19937_64 random{std::random_device{}()};
    return std::string(kPrefix) + std::to_string(::getpid()) + "-" + std::to_string(++counter) +
           "-" + std::to_string(random() % 1000000000);
}

bool isRestoreTemporaryName(std::string_view name) {
    if (!name.starts_with(kPrefix)) return false;
    name.remove_prefix(kPrefix.size());
    // Each call cuts its run off the front: "12-3-456" becomes "3-456", then "456", then nothing.
    // The last run must end the name, so "12-3-456x" is refused.
    return digitRun(name, false) && digitRun(name, false) && digitRun(name, true);
}

std::size_t removeRestoreTemporaries(int folderFd, const std::string& shown) {
    std::size_t removed = 0;
    for (const std::string& name : namesIn(folderFd)) {
        // O_NONBLOCK: a FIFO of that name must not hang the clean-up; it is passed over.
        UniqueFd fd(
            ::openat(folderFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        if (fd.get() < 0) continue;
        struct stat st {};
        if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        // The lock lasts until fd closes at the end of this round, so it is still held when the
        // file is unlinked.
        if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) continue;  // its restore still runs
        // The name must still be this file: never remove what took its place meanwhile.
        struct stat now {};
        if (::fstatat(folderFd, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0 ||
            now.st_dev != st.st_dev || now.st_ino != st.st_ino)
            continue;
        if (::unlinkat(folderFd, name.c_str(), 0) != 0) continue;
        log::info("removed {}, what a cut-short restore left in {}", name, shown);
        ++removed;
    }
    return removed;
}

std::size_t removeRestoreLeftovers(const std::string& gameFolder) {
    if (gameFolder.empty()) return 0;
    // Only the game's path is escaped, so a star or bracket in it matches literally, while the
    // stars in `below` stay wildcards.
    const std::string accounts = escapePattern(joinPath(gameFolder, "WTF/Account"));
    std::size_t removed = 0;
    for (const char* below : {"/*/SavedVariables", "/*/*/*/SavedVariables"}) {
        auto folders = expandPattern(accounts + below);
        if (!folders) continue;
        for (const std::string& folder : *folders) {
            UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
            if (fd.get() >= 0) removed += removeRestoreTemporaries(fd.get(), folder);
        }
    }
    return removed;
}

}  // namespace veltro
