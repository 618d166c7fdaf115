#pragma once

#include <string>

#include "util/downloader.h"

namespace veltro {

// Downloads the URL into the file on a background task and returns at once. The callbacks
// are Downloader's ProgressFunc and FinishFunc, called as it calls them.
void startDownload(std::string url, std::string filePath,
                   decltype(Downloader::ProgressFunc) onProgress,
                   decltype(Downloader::FinishFunc) onFinish);

}  // namespace veltro
