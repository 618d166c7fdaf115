#include "addons/archive_download.h"

#include <filesystem>
#include <system_error>

#include "base/stop_request.h"
#include "util/downloader.h"
#include "util/logger.h"

namespace veltro {

std::expected<void, Error> downloadArchive(const std::string& url, const std::string& filePath,
                                           DownloadProgress onProgress,
                                           std::function<bool()> abandon) {
    const RunningWork work;  // the process ends only after a cut download's file is gone
    Downloader downloader;
    downloader.Url = url;
    downloader.FilePath = filePath;
    downloader.ProgressFunc = std::move(onProgress);
    downloader.ShouldStop = std::move(abandon);
    auto downloaded = downloader.DownloadFile();
    // Half an archive is of no use to anyone: a later download starts afresh.
    if (!downloaded) removeArchive(filePath);
    return downloaded;
}

void removeArchive(const std::string& archivePath) {
    std::error_code ec;
    std::filesystem::remove(archivePath, ec);
    if (ec) log::info("remove {}: {}", archivePath, ec.message());
}

}  // namespace veltro
