#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>

#include "base/error.h"
#include "util/toc_info.h"

namespace veltro {

// How a catalogue add-on stands against the installed list (first entry of the same name
// without regard to letter case).
enum class InstalledMatch {
    None,      // not installed
    UpToDate,  // stamped with the catalogue version or a later one
    Upgrade,   // stamped with an older version
    Foreign,   // installed without a stamp: not from the catalogue
};
InstalledMatch compareInstalled(std::span<const TocInfo> installed, std::string_view name,
                                std::int64_t version);
// The entry that compareInstalled compares with: the first of that name without regard to
// letter case; null when there is none.
const TocInfo* findInstalled(std::span<const TocInfo> installed, std::string_view name);

// Whether the name can stand as one folder below the add-ons folder: not empty, no "/",
// not "." or "..". The catalogue's name becomes the add-on's folder and .toc file name.
bool isFolderName(std::string_view name);
// What the player is told when a name is not one.
inline constexpr std::string_view kUnknownAddonName =
    "资源异常\n无法识别的插件名称，请反馈网站工作人员";

// The .toc file that an install or an update of `name` stamps, looked up in the folder
// AddOns/NAME: the one of its own files that the Classic Era client loads (flavour_toc.h),
// the one the list reads. Without any own file it is AddOns/NAME/NAME.toc, whose reading
// then fails; own files of other flavours only, or a name that is not a folder name, are
// refused.
std::expected<std::string, Error> addonTocPath(std::string_view addonsDir, std::string_view name);

}  // namespace veltro
