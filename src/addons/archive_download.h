#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <string>

#include "base/error.h"

namespace veltro {

// A download's progress: the file's size on disk and the announced length (-1 when none),
// reported on a reporter thread of the download's own (see Downloader).
using DownloadProgress = std::function<void(std::int64_t current, std::int64_t total)>;

// Downloads the URL into the file on the calling thread. Every progress report has been
// made when it returns. A failed or cut download (a stop request of the process, or
// `abandon` answering true while it runs) removes what was written.
std::expected<void, Error> downloadArchive(const std::string& url, const std::string& filePath,
                                           DownloadProgress onProgress,
                                           std::function<bool()> abandon = {});

// Removes a downloaded archive; a failure is logged.
void removeArchive(const std::string& archivePath);

}  // namespace veltro
