#include "util/addon_scan.h"

#include <algorithm>

#include "util/file_pattern.h"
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
    }
    std::stable_sort(list.begin(), list.end(),
                     [](const TocInfo& a, const TocInfo& b) { return titleKey(a) < titleKey(b); });
    return list;
}

std::string addonsPattern(std::string_view addonsDir) {
    return escapePattern(addonsDir) + "/*/*.toc";
}

}  // namespace veltro
