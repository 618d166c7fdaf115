#include "util/addon_scan.h"

#include <algorithm>
#include <span>

#include "util/clean_path.h"
#include "util/file_pattern.h"
#include "util/flavour_toc.h"
#include "util/logger.h"
#include "util/toc_reader.h"

namespace veltro {
namespace {

// The .toc files of one folder that give items: of the folder's own files only the one the
// Classic Era client loads, and every other .toc file, in the order given.
std::vector<std::string> filesGivingItems(std::span<const std::string> paths) {
    const std::string folder = baseName(dirName(paths.front()));
    std::vector<std::string> names;
    names.reserve(paths.size());
    for (const std::string& path : paths) names.push_back(baseName(path));
    const std::optional<std::string> chosen = classicEraToc(folder, names);
    std::vector<std::string> kept;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        if (!isOwnToc(folder, names[i]) || names[i] == chosen) kept.push_back(paths[i]);
    }
    return kept;
}

// A declared dependency hides an add-on that the player did not install on its own; one
// the catalogue installed (its stamp) stays, so that it can be updated and deleted.
bool listed(const TocInfo& info) { return info.Dependencies.empty() || info.Ferrule_Version != 0; }

}  // namespace

std::expected<std::vector<TocInfo>, Error> ListAddons(std::string_view pattern) {
    auto paths = expandPattern(pattern);
    if (!paths) return std::unexpected(paths.error());
    std::vector<TocInfo> list;
    list.reserve(paths->size());
    // The matches come folder by folder; each folder's files are judged together.
    for (auto begin = paths->begin(); begin != paths->end();) {
        const std::string dir = dirName(*begin);
        const auto end = std::find_if(
            begin, paths->end(), [&](const std::string& path) { return dirName(path) != dir; });
        for (const std::string& path : filesGivingItems(std::span(begin, end))) {
            auto info = GetTocInfo(path, Stamp::No, 0);
            if (info && listed(*info)) list.push_back(std::move(*info));
            // Other failures leave the add-on out silently; a FIFO or a device named like a
            // .toc file is odd enough that the log should say why the add-on is missing.
            if (!info && info.error() == Error::notRegularFile(path))
                log::info("{}; the add-on is not listed", info.error().text());
        }
        begin = end;
    }
    std::stable_sort(list.begin(), list.end(),
                     [](const TocInfo& a, const TocInfo& b) { return titleKey(a) < titleKey(b); });
    return list;
}

std::string addonsPattern(std::string_view addonsDir) {
    return escapePattern(addonsDir) + "/*/*.toc";
}

}  // namespace veltro
