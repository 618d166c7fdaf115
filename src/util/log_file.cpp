/*
 * Works out where the session log belongs, appends lines to it and rotates it by size.
 * RotatingLogFile::open takes the file's present size once; after that write keeps its own count
 * and calls rotate ahead of a line that would pass the limit. When rotate cannot reopen the file,
 * later lines are dropped.
 */
#include "util/log_file.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "util/clean_path.h"
#include "util/make_folders.h"
#include "util/write_all.h"

namespace veltro::log {
namespace {

// An unset variable and an empty one look the same to the callers.
std::string_view environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? std::string_view(value) : std::string_view();
}

UniqueFd openForAppending(const std::string& path) {
    return UniqueFd(::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600));
}

}  // namespace

std::string logFilePath() {
    const std::string_view home = environment("HOME");
#ifdef __APPLE__
    if (home.empty()) return {};
    return joinPath(home, "Library/Logs/Veltro/veltro.log");
#else
    // A relative XDG_STATE_HOME is invalid and ignored, as the base directory rules say.
    const std::string_view state = environment("XDG_STATE_HOME");
    if (!state.empty() && state.front() == '/') return joinPath(state, "veltro/veltro.log");
    if (home.empty()) return {};
    return joinPath(home, ".local/state/veltro/veltro.log");
#endif
}

std::expected<RotatingLogFile, Error> RotatingLogFile::open(std::string path,
                                                            LogFileLimits limits) {
    (void)makeFolders(dirName(path), 0700);  // a failure shows when the file is opened
    UniqueFd fd = openForAppending(path);
    if (fd.get() < 0) return std::unexpected(Error::fromErrno("open", path, errno));
    // What earlier sessions left in the file counts towards the limit.
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return std::unexpected(Error::fromErrno("stat", path, errno));
    return RotatingLogFile(std::move(path), limits, std::move(fd),
                           static_cast<std::uint64_t>(st.st_size));
}

// Reaching the limit exactly is allowed: with maxBytes 100 and 90 bytes written, a line of 10 is
// appended, one of 11 rotates first.
void RotatingLogFile::write(std::string_view line) {
    // An empty file takes any line, however long, so that rotating never loops.
    if (m_size > 0 && m_size + line.size() > m_limits.maxBytes) rotate();
    if (m_fd.get() < 0) return;
    if (writeAll(m_fd.get(), line)) m_size += line.size();
}

void RotatingLogFile::rotate() {
    const auto numbered = [this](int n) { return m_path + "." + std::to_string(n); };
    if (m_limits.kept <= 0) {
        (void)std::remove(m_path.c_str());
    } else {
        (void)std::remove(numbered(m_limits.kept).c_str());
        // Goes from the oldest down so that no file is overwritten before it has moved: with
        // `kept` 3, .3 is removed, .2 becomes .3, .1 becomes .2. Numbers that do not exist yet
        // just fail to rename.
        for (int n = m_limits.kept - 1; n >= 1; --n)
            (void)std::rename(numbered(n).c_str(), numbered(n + 1).c_str());
        (void)std::rename(m_path.c_str(), numbered(1).c_str());
    }
    // The old descriptor follows the renamed file, so the path has to be opened again.
    m_fd = openForAppending(m_path);
    m_size = 0;
}

}  // namespace veltro::log
