/*
 * Carries out one add-on update as a chain in which each step runs only if the one before it
 * succeeded, and a failure comes back with the step it belongs to. The work before the download
 * touches no installed files; the work after it runs inside replaceAddonFolder, which gets the
 * extraction and the stamp as one callback. The archive's path is passed from the first half to
 * the second.
 */
#include "addons/update_transaction.h"

#include "addons/addon_replacement.h"
#include "addons/archive_name.h"
#include "addons/install_steps.h"
#include "util/archive_top_names.h"
#include "util/clean_path.h"
#include "util/toc_reader.h"
#include "util/unzip.h"

namespace veltro {

std::expected<ArchiveFetch, UpdateFailure> prepareUpdate(const CatalogueClient& catalogue,
                                                         std::string_view token,
                                                         const UpdateTarget& target,
                                                         std::string_view downloadFolder) {
    // The name becomes the folder and the .toc file that the update stamps.
    if (!isFolderName(target.name))
        return std::unexpected(
            UpdateFailure{UpdateStep::AddonName,
                          Error("add-on name \"" + target.name + "\" is not a folder name")});
    auto signedUrl = catalogue.getSignedUrl(target.unsignedPath, token);
    if (!signedUrl)
        return std::unexpected(UpdateFailure{UpdateStep::SignedLink, signedUrl.error()});
    auto fileName = archiveFileName(target.unsignedPath);
    if (!fileName) return std::unexpected(UpdateFailure{UpdateStep::ArchiveName, fileName.error()});
    return ArchiveFetch{std::move(*signedUrl), joinPath(downloadFolder, *fileName)};
}

std::expected<TocInfo, UpdateFailure> applyUpdate(const std::string& archivePath,
                                                  const UpdateTarget& target,
                                                  const std::string& addonsDir) {
    // Declared before the first return, so its destructor removes the archive on each way out,
    // including an archive whose names can't be read. It holds a reference, which is sound because
    // archivePath outlives this scope.
    struct RemoveOnExit {
        const std::string& path;
        ~RemoveOnExit() { removeArchive(path); }
    } archive{archivePath};

    // Carries the stamp's outcome out of the callback, whose own return value speaks for the
    // extraction alone. The starting error is replaced once Unzip has succeeded.
    std::expected<TocInfo, Error> info = std::unexpected(Error("no extraction"));
    const auto names = archiveTopNames(archivePath);
    if (!names) return std::unexpected(UpdateFailure{UpdateStep::Extraction, names.error()});
    auto extracted = replaceAddonFolder(target.dir, addonsDir, *names, [&] {
        auto unzipped = Unzip(archivePath, addonsDir);
        if (!unzipped) return unzipped;
        const auto toc = addonTocPath(addonsDir, target.name);
        info = toc ? GetTocInfo(*toc, Stamp::Yes, target.version)
                   : std::expected<TocInfo, Error>(std::unexpected(toc.error()));
        // Answers the extraction's success even when the stamp failed, so a stamp error does not
        // count as a failed extraction and the new version stays.
        return unzipped;
    });
    if (!extracted)
        return std::unexpected(UpdateFailure{UpdateStep::Extraction, extracted.error()});
    // Tested after `extracted`, since a failed extraction also leaves `info` holding its starting
    // error and would otherwise be reported as a stamp failure.
    if (!info) return std::unexpected(UpdateFailure{UpdateStep::Stamp, info.error()});
    return std::move(*info);
}

std::expected<TocInfo, UpdateFailure> updateAddon(
    const CatalogueClient& catalogue, std::string_view token, const UpdateTarget& target,
    const std::string& addonsDir, std::string_view downloadFolder, DownloadProgress onProgress) {
    auto fetch = prepareUpdate(catalogue, token, target, downloadFolder);
    if (!fetch) return std::unexpected(fetch.error());
    auto downloaded = downloadArchive(fetch->signedUrl, fetch->archivePath, std::move(onProgress));
    if (!downloaded)
        return std::unexpected(UpdateFailure{UpdateStep::Download, downloaded.error()});
    return applyUpdate(fetch->archivePath, target, addonsDir);
}

}  // namespace veltro
