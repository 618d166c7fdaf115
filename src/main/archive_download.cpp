#include "main/archive_download.h"

#include <memory>

#include "main/app.h"

namespace veltro {

void startDownload(std::string url, std::string filePath,
                   decltype(Downloader::ProgressFunc) onProgress,
                   decltype(Downloader::FinishFunc) onFinish) {
    auto downloader = std::make_shared<Downloader>();
    downloader->Url = std::move(url);
    downloader->FilePath = std::move(filePath);
    downloader->ProgressFunc = std::move(onProgress);
    downloader->FinishFunc = std::move(onFinish);
    runInBackground([downloader] { (void)downloader->DownloadFile(); });
}

}  // namespace veltro
