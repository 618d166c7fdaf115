/*
 * Passes a URL and a destination path to Downloader, which does the transfer and calls back here
 * to print its progress.
 */
#include <fmt/format.h>

#include <cstdio>
#include <string>

#include "commands.h"
#include "util/downloader.h"

namespace veltro::tool {

int runDownload(Args args) {
    if (args.size() != 2) return usage("download");
    Downloader downloader;
    downloader.Url = std::string(args[0]);
    downloader.FilePath = std::string(args[1]);
    // Prints one line per call, such as 512/2048.
    downloader.ProgressFunc = [](std::int64_t current, std::int64_t total) {
        fmt::print(stderr, "{}/{}\n", current, total);
    };
    const auto downloaded = downloader.DownloadFile();
    if (!downloaded) return fail(downloaded.error().text());
    return 0;
}

}  // namespace veltro::tool
