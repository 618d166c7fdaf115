/*
 * Carries an install from the catalogue's record to a stamped add-on folder. installAddon runs the
 * steps in order, stops at the first failure and tags its error with the step it came from.
 * installArchive hands the extraction to a folder transaction as a callback, which keeps the stamp
 * inside that transaction. Which transaction it is depends on whether an installed copy is being
 * replaced.
 */
#include "addons/install_transaction.h"

#include "addons/addon_replacement.h"
#include "addons/archive_name.h"
#include "addons/install_steps.h"
#include "util/archive_top_names.h"
#include "util/clean_path.h"
#include "util/logger.h"
#include "util/toc_reader.h"
#include "util/unzip.h"

namespace veltro {

std::expected<std::string, InstallFailure> installArchivePath(const InstallTarget& target,
                                                              std::string_view downloadFolder) {
    // The name becomes a folder and a file below the add-ons folder: one plain element only.
    if (!isFolderName(target.name))
        return std::unexpected(
            InstallFailure{InstallStep::AddonName,
                           Error("add-on name \"" + target.name + "\" is not a folder name")});
    // The archive's file name; one that would leave the download folder is refused.
    auto fileName = archiveFileName(target.unsignedPath);
    if (!fileName)
        return std::unexpected(InstallFailure{InstallStep::ArchiveName, fileName.error()});
    return joinPath(downloadFolder, *fileName);
}

std::expected<void, Error> installArchive(const std::string& archivePath,
                                          const InstallTarget& target, const std::string& addonsDir,
                                          const std::optional<std::string>& replacedDir) {
    // Refers to the caller's path rather than copying it, and its destructor covers each return
    // below, including the one taken when the top names cannot be read.
    struct RemoveOnExit {
        const std::string& path;
        ~RemoveOnExit() { removeArchive(path); }
    } archive{archivePath};

    // Read before the extraction, because both transactions are given the top names together with
    // the callback.
    const auto names = archiveTopNames(archivePath);
    if (!names) return std::unexpected(names.error());
    // The stamp belongs to the install and comes before its commit.
    const Extraction extract = [&] {
        // The callback answers this result even when the stamp fails, so the extraction alone
        // tells the transaction whether the callback succeeded.
        auto extracted = Unzip(archivePath, addonsDir);
        if (!extracted) return extracted;
        const auto tocPath = addonTocPath(addonsDir, target.name);
        // A refused path is turned into a failed TocInfo result, so that both kinds of stamp
        // failure reach the one log line below.
        auto stamped = tocPath ? GetTocInfo(*tocPath, Stamp::Yes, target.version)
                               : std::expected<TocInfo, Error>(std::unexpected(tocPath.error()));
        if (!stamped) log::info(stamped.error().text());
        return extracted;
    };
    // Replacing an installed copy is an update's transaction: every folder it brings is new.
    if (replacedDir) return replaceAddonFolder(*replacedDir, addonsDir, *names, extract);
    return addToAddonsFolder(addonsDir, *names, extract);
}

std::expected<void, InstallFailure> installAddon(
    const CatalogueClient& catalogue, std::string_view token, const InstallTarget& target,
    const std::string& addonsDir, const std::optional<std::string>& replacedDir,
    std::string_view downloadFolder, DownloadProgress onProgress) {
    // Done first, so that a bad name or location costs no request to the catalogue.
    auto archivePath = installArchivePath(target, downloadFolder);
    if (!archivePath) return std::unexpected(archivePath.error());
    auto signedUrl = catalogue.getSignedUrl(target.unsignedPath, token);
    if (!signedUrl)
        return std::unexpected(InstallFailure{InstallStep::SignedLink, signedUrl.error()});
    auto downloaded = downloadArchive(*signedUrl, *archivePath, std::move(onProgress));
    if (!downloaded)
        return std::unexpected(InstallFailure{InstallStep::Download, downloaded.error()});
    // An archive whose top names cannot be read is reported as Extraction too, since
    // installArchive answers a plain Error without a step.
    auto installed = installArchive(*archivePath, target, addonsDir, replacedDir);
    if (!installed)
        return std::unexpected(InstallFailure{InstallStep::Extraction, installed.error()});
    return {};
}

}  // namespace veltro
