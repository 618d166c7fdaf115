#pragma once

#include <expected>
#include <functional>
#include <string>

#include "addons/archive_download.h"
#include "base/error.h"

namespace veltro {

// Downloads the URL into the file on a background task and returns at once. `onFinish`
// runs on that task once, after the last progress report, with the outcome.
void startDownload(std::string url, std::string filePath, DownloadProgress onProgress,
                   std::function<void(const std::expected<void, Error>&)> onFinish);

}  // namespace veltro
