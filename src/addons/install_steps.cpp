#include "addons/install_steps.h"

#include "addons/check_list.h"
#include "base/unicode_text.h"
#include "util/clean_path.h"

namespace veltro {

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
    if (info->Ferrule_Version == 0) return InstalledMatch::Foreign;
    return info->Ferrule_Version >= version ? InstalledMatch::UpToDate : InstalledMatch::Upgrade;
}

bool isFolderName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." &&
           name.find('/') == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

std::expected<std::string, Error> addonTocPath(std::string_view addonsDir, std::string_view name) {
    // A name such as "../x" would put the stamp into a file outside the add-on's folder.
    if (!isFolderName(name))
        return std::unexpected(
            Error("add-on name \"" + std::string(name) + "\" is not a folder name"));
    return joinPath(joinPath(addonsDir, name), std::string(name) + ".toc");
}

}  // namespace veltro
