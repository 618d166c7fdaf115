#pragma once

// File steps shared by the snapshot store and the restore.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "base/error.h"
#include "util/unique_fd.h"

namespace veltro::snapshot_files {

inline constexpr std::string_view kManifestName = "snapshot.json";
inline constexpr std::string_view kFilesFolder = "files";

// Opens a regular file for reading without following a final symbolic link and without
// blocking on a FIFO; anything else is refused.
std::expected<UniqueFd, Error> openRegular(int folderFd, const std::string& path);

struct Copied {
    std::uint64_t size = 0;
    std::string sha256;
};
// Reads `from` to its end, writing every byte to `to` when it is open (>= 0), and answers
// the size and digest of what was read; `toName` words a write error.
std::expected<Copied, Error> copyAndDigest(int from, const std::string& fromName, int to,
                                           const std::string& toName);

// Flushes a file or folder to disk; an error names `path`.
std::expected<void, Error> sync(int fd, const std::string& path);

}  // namespace veltro::snapshot_files
