#include "util/addon_scan.h"

#include <algorithm>

#include "util/file_pattern.h"
#include "util/logger.h"
#include "util/toc_reader.h"

namespace veltro {

std::expected<std::vector<TocInfo>, Error> ListAddons(std::string_view pattern) {
    auto paths = expandPattern(pattern);
    if (!paths) return std::unexpected(paths.error());
    std::vector<TocInfo> list;
    list.reserve(paths->size());
    for (const std::string& path : *paths) {
        auto info = GetTocInfo(path, Stamp::No, 0);
        if (info && info->Dependencies.empty()) list.push_back(std::move(*info));
        // Other failures leave the add-on out silently; a FIFO or a device named like a .toc
        // file is odd enough that the log should say why the add-on is missing.
        if (!info && info.error() == Error::notRegularFile(path))
            log::info("{}; the add-on is not listed", info.error().text());
    }
    std::stable_sort(list.begin(), list.end(),
                     [](const TocInfo& a, const TocInfo& b) { return titleKey(a) < titleKey(b); });
    return list;
}

std::string addonsPattern(std::string_view addonsDir) {
    return escapePattern(addonsDir) + "/*/*.toc";
}

}  // namespace veltro
