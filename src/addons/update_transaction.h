#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "addons/archive_download.h"
#include "base/error.h"
#include "service/catalogue_client.h"
#include "util/toc_info.h"

namespace veltro {

// What an update replaces, and by what.
struct UpdateTarget {
    std::string dir;           // the installed folder that the new version replaces
    std::string name;          // the catalogue's name: the folder and .toc file it stamps
    std::int64_t version = 0;  // the stamp
    std::string unsignedPath;  // the archive's location in the catalogue
};

// The step at which an update stopped; a caller words its message from it.
enum class UpdateStep {
    AddonName,    // the name is not one folder name (isFolderName)
    SignedLink,   // the catalogue refused the link: the error is its text
    ArchiveName,  // the location names no file (archiveFileName)
    Download,     // the transfer failed: the error is Downloader's
    Extraction,   // nothing changed: the old version is back
    Stamp,        // the new version is in place but its .toc file could not be stamped
};
struct UpdateFailure {
    UpdateStep step;
    Error error;
};

// Where an update's archive comes from and where it goes.
struct ArchiveFetch {
    std::string signedUrl;
    std::string archivePath;
};

// The steps before the download, in this order: the name, the signed link asked for with
// the login token, the archive's file name in `downloadFolder`.
std::expected<ArchiveFetch, UpdateFailure> prepareUpdate(const CatalogueClient& catalogue,
                                                         std::string_view token,
                                                         const UpdateTarget& target,
                                                         std::string_view downloadFolder);

// The steps after the download: the old folder is set aside in a journal, the archive
// extracted into `addonsDir` and the .toc file stamped; a failed extraction is rolled back.
// The stamp belongs to the transaction: a kill before it brings the old version back.
// Answers the freshly read record. The archive is removed in every case. Writers of one
// AddOns folder must run one at a time: the caller serialises them.
std::expected<TocInfo, UpdateFailure> applyUpdate(const std::string& archivePath,
                                                  const UpdateTarget& target,
                                                  const std::string& addonsDir);

// The whole update on the calling thread: prepareUpdate, the download, applyUpdate. Several
// updates may download at once only through the three steps, with applyUpdate serialised.
std::expected<TocInfo, UpdateFailure> updateAddon(
    const CatalogueClient& catalogue, std::string_view token, const UpdateTarget& target,
    const std::string& addonsDir, std::string_view downloadFolder, DownloadProgress onProgress);

}  // namespace veltro
