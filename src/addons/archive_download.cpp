#include "addons/archive_download.h"

#include <filesystem>
#include <system_error>

#include "util/downloader.h"
#include "util/logger.h"

namespace veltro {

std::expected<void, Error> downloadArchive(const std::string& url, const std::string& filePath,
                                           DownloadProgress onProgress) {
    Downloader downloader;
    downloader.Url = url;
    downloader.FilePath = filePath;
    downloader.ProgressFunc = std::move(onProgress);
    return downloader.DownloadFile();
}

void removeArchive(const std::string& archivePath) {
    std::error_code ec;
    std::filesystem::remove(archivePath, ec);
    if (ec) log::info("remove {}: {}", archivePath, ec.message());
}

}  // namespace veltro
