#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "base/error.h"
#include "util/unique_fd.h"

namespace veltro::log {

// The log file of a player's session: $XDG_STATE_HOME/veltro/veltro.log (default
// ~/.local/state/veltro/veltro.log), ~/Library/Logs/Veltro/veltro.log on macOS; empty when
// there is no home folder to put it in.
std::string logFilePath();

struct LogFileLimits {
    std::uint64_t maxBytes = 1024 * 1024;  // a line that would take the file beyond this rotates it
    int kept = 3;                          // older files kept: veltro.log.1 (newest) to .N
};

// A log file that appends whole lines and rotates by size: the full file becomes PATH.1,
// PATH.1 becomes PATH.2 and so on, the oldest beyond `kept` is removed. A line is never
// split across two files. The file is the player's own (0600 in a 0700 folder), since its
// lines name the player's folders. Not thread-safe: the logger serialises its calls.
class RotatingLogFile {
  public:
    // Opens (creating the folder and the file) for appending to what is there.
    static std::expected<RotatingLogFile, Error> open(std::string path, LogFileLimits limits = {});

    // Best effort: there is nowhere left to report a failure to write the log.
    void write(std::string_view line);

  private:
    RotatingLogFile(std::string path, LogFileLimits limits, UniqueFd fd, std::uint64_t size)
        : m_path(std::move(path)), m_limits(limits), m_fd(std::move(fd)), m_size(size) {}
    void rotate();

    std::string m_path;
    LogFileLimits m_limits;
    UniqueFd m_fd;
    std::uint64_t m_size;
};

// From now on the logger also writes each of its lines to `path`, rotated within `limits`;
// standard error keeps them all. Fails when the file cannot be opened (the log then stays
// on standard error alone).
std::expected<void, Error> alsoWriteToFile(const std::string& path, LogFileLimits limits = {});
// Test seam: the logger writes to standard error alone again.
void stopWritingFile();

}  // namespace veltro::log
