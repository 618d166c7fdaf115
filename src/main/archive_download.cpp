/*
 * Moves its arguments into a background task's closure, so they outlive the call, and passes the
 * download's result straight to `onFinish` on that task.
 */
#include "main/archive_download.h"

#include "main/app.h"

namespace veltro {

void startDownload(std::string url, std::string filePath, DownloadProgress onProgress,
                   std::function<void(const std::expected<void, Error>&)> onFinish) {
    runInBackground(
        [url = std::move(url), filePath = std::move(filePath), onProgress = std::move(onProgress),
         onFinish = std::move(onFinish)] { onFinish(downloadArchive(url, filePath, onProgress)); });
}

}  // namespace veltro
