#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "addons/archive_download.h"
#include "base/error.h"
#include "service/catalogue_client.h"

namespace veltro {

// What an install puts into the AddOns folder.
struct InstallTarget {
    std::string name;          // the catalogue's name: the folder and .toc file it stamps
    std::int64_t version = 0;  // the stamp
    std::string unsignedPath;  // the archive's location in the catalogue
};

// The step at which an install stopped; a caller words its message from it.
enum class InstallStep {
    AddonName,    // the name is not one folder name (isFolderName)
    ArchiveName,  // the location names no file (archiveFileName)
    SignedLink,   // the catalogue refused the link: the error is its text
    Download,     // the transfer failed: the error is Downloader's
    Extraction,   // nothing of the archive stayed
};
struct InstallFailure {
    InstallStep step;
    Error error;
};

// The steps before anything is asked for, in this order: the name, then the archive's
// path in `downloadFolder`.
std::expected<std::string, InstallFailure> installArchivePath(const InstallTarget& target,
                                                              std::string_view downloadFolder);

// The steps after the download: the archive is extracted into `addonsDir` (made when
// missing) and the .toc file stamped. A failed or killed extraction takes back everything
// it added, so no half add-on is listed. Without `replacedDir`, folders that were there
// before keep what it wrote into them; with it (the folder of the installed copy that the
// install replaces), that folder and every top folder of the archive already there are
// replaced as an update replaces them (replaceAddonFolder). A stamp that fails is logged
// and does not fail the install. The archive is removed in every case. Writers of one
// AddOns folder must run one at a time: the caller serialises them.
std::expected<void, Error> installArchive(const std::string& archivePath,
                                          const InstallTarget& target, const std::string& addonsDir,
                                          const std::optional<std::string>& replacedDir);

// The whole install on the calling thread: installArchivePath, the signed link, the
// download, installArchive. Whether an installed copy may be replaced is the caller's
// question (compareInstalled), asked before. Like installArchive, it must not run beside
// another writer of the same AddOns folder.
std::expected<void, InstallFailure> installAddon(
    const CatalogueClient& catalogue, std::string_view token, const InstallTarget& target,
    const std::string& addonsDir, const std::optional<std::string>& replacedDir,
    std::string_view downloadFolder, DownloadProgress onProgress);

}  // namespace veltro
