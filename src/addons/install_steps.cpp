/*
 * Works out how a catalogue add-on relates to the installed list and which .toc file is to carry
 * its version stamp. Installed copies are matched by addonKey and judged by their stamped number,
 * while the .toc file is chosen from a listing of the add-on's folder. The code reads the disk but
 * writes nothing.
 */
#include "addons/install_steps.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <vector>

#include "addons/check_list.h"
#include "base/unicode_text.h"
#include "util/clean_path.h"
#include "util/flavour_toc.h"

namespace veltro {

// The answer points into the caller's list, so it is good only while that list stays unchanged.
const TocInfo* findInstalled(std::span<const TocInfo> installed, std::string_view name) {
    const std::string wanted = addonKey(name);
    for (const TocInfo& info : installed) {
        if (addonKey(info.Name) == wanted) return &info;
    }
    return nullptr;
}

InstalledMatch compareInstalled(std::span<const TocInfo> installed, std::string_view name,
                                std::int64_t version) {
    const TocInfo* info = findInstalled(installed, name);
    if (info == nullptr) return InstalledMatch::None;
    // Zero stands for no stamp, so this test comes before the comparison: against version 5, a
    // zero would otherwise count as an older stamp and answer Upgrade.
    if (info->Ferrule_Version == 0) return InstalledMatch::Foreign;
    return info->Ferrule_Version >= version ? InstalledMatch::UpToDate : InstalledMatch::Upgrade;
}

bool isFolderName(std::string_view name) {
    // A NUL is refused because a system call would take it as the end of the path.
    return !name.empty() && name != "." && name != ".." &&
           name.find('/') == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

std::expected<std::string, Error> addonTocPath(std::string_view addonsDir, std::string_view name) {
    // A name such as "../x" would put the stamp into a file outside the add-on's folder.
    if (!isFolderName(name))
        return std::unexpected(
            Error("add-on name \"" + std::string(name) + "\" is not a folder name"));
    const std::string folder = joinPath(addonsDir, name);
    std::vector<std::string> tocNames;
    // The error_code overloads keep a missing or unreadable folder from throwing. The loop then
    // ends with the names gathered so far, possibly none.
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end;
         it.increment(ec)) {
        std::string file = it->path().filename().string();
        std::error_code kind;  // a dangling link must not end the listing
        if (file.ends_with(".toc") && !it->is_directory(kind)) tocNames.push_back(std::move(file));
    }
    if (const auto chosen = classicEraToc(name, tocNames)) return joinPath(folder, *chosen);
    const bool hasOwn = std::ranges::any_of(
        tocNames, [&](const std::string& file) { return isOwnToc(name, file); });
    if (hasOwn)
        return std::unexpected(
            Error::pathError("stamp", folder, "no .toc file that the Classic Era client loads"));
    // Without any own file, reading NAME.toc fails with the reason the player should see.
    return joinPath(folder, std::string(name) + ".toc");
}

}  // namespace veltro
