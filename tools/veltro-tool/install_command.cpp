/*
 * Installs one add-on from the catalogue by name. runInstall() checks for the token and the game
 * folder first, then looks the row up, compares it with what is installed, and asks or requires
 * --replace before a copy is replaced. Only then does it snapshot the old copy's settings and hand
 * over to installAddon().
 */
#include <fmt/format.h>

#include <algorithm>
#include <optional>
#include <string>

#include "addons/check_list.h"
#include "addons/install_steps.h"
#include "addons/install_transaction.h"
#include "addons/installed_scan.h"
#include "base/stop_request.h"
#include "commands.h"
#include "manager.h"
#include "progress_line.h"
#include "settings_snapshot.h"
#include "toc_json.h"
#include "util/clean_path.h"

namespace veltro::tool {
namespace {

// A requested stop is named before any step's error, since the failure may be no more than its
// effect.
std::string failureReason(const InstallFailure& failure) {
    if (stopRequested()) return "stopped";
    switch (failure.step) {
        case InstallStep::AddonName:
            return oneLine(kUnknownAddonName);
        case InstallStep::Extraction:
            return "解压失败: " + oneLine(failure.error.text());
        default:
            return oneLine(failure.error.text());
    }
}

// The catalogue row whose name is NAME without regard to letter case, found by a keyword
// search for the name; or the line to print.
std::expected<OnlineAddon, std::string> findRow(const CatalogueClient& catalogue,
                                                std::string_view name) {
    const auto reply = catalogue.getListByKeyword(name);
    if (!reply) return std::unexpected("an add-on name is needed");
    if (reply->failed())
        return std::unexpected("search failed: " + oneLine(reply->firstError().text()));
    const std::string key = addonKey(name);
    const auto& rows = reply->envelope.Data;
    // A keyword search can bring several rows; only one whose key equals the name's is taken,
    // never the nearest.
    const auto row =
        std::ranges::find_if(rows, [&](const OnlineAddon& r) { return addonKey(r.Name) == key; });
    if (row != rows.end()) return *row;
    // Looked at only after the search for a row, so a matching row wins over a non-zero code.
    if (reply->envelope.Code != 0) return std::unexpected(oneLine(reply->envelope.Message));
    return std::unexpected(fmt::format("the catalogue has no add-on named \"{}\"", name));
}

}  // namespace

int runInstall(Args args) {
    const auto options = parseManagerOptions(args, {"--replace"});
    if (!options) return optionError(options.error());
    if (options->words.size() != 1) return usage("install");
    const Manager manager(*options);
    const auto token = manager.token();
    if (!token) return fail(token.error());
    const auto addonsDir = manager.addonsDir();
    if (!addonsDir) return fail(addonsDir.error());
    const auto row = findRow(manager.catalogue, options->words[0]);
    if (!row) return fail(row.error());

    const std::vector<TocInfo> installedList = scanInstalled(*addonsDir);
    const InstalledMatch match = compareInstalled(installedList, row->Name, row->Version);
    // Comes before the --replace check, so --replace does not install the same version again.
    // Nothing to do counts as success, with installed false in the JSON.
    if (match == InstalledMatch::UpToDate) {
        if (options->json) {
            fmt::print("{}\n", dumpJson({{"name", row->Name},
                                         {"version", row->Version},
                                         {"installed", false},
                                         {"upToDate", true}}));
        } else {
            fmt::print("{}: already up to date\n", row->Name);
        }
        return 0;
    }
    if (match != InstalledMatch::None && !hasFlag(*options, "--replace")) {
        // Upgrade is the only match named as older; what else reaches this line is reported as a
        // copy from elsewhere.
        const std::string installed = match == InstalledMatch::Upgrade
                                          ? "an older version is installed"
                                          : "a copy not from the catalogue is installed";
        // With --json the question would land on standard output amid the JSON, so the run counts
        // as not interactive.
        const bool interactive = stdinIsTerminal() && stdoutIsTerminal() && !options->json;
        if (!interactive) {
            return fail(fmt::format("{}: {}; pass --replace to replace it", row->Name, installed));
        }
        if (!askYes(fmt::format("{}: {}; replace it with version {}?", row->Name, installed,
                                row->Version))) {
            // A declined replacement ends with status 1, as nothing was installed.
            return fail(fmt::format("{}: left as it is", row->Name));
        }
    }

    std::optional<std::string> replaced;
    if (match != InstalledMatch::None) {
        // The copy compareInstalled found is the one replaced; its settings carry its folder's
        // name.
        if (const TocInfo* entry = findInstalled(installedList, row->Name)) {
            // Must run before installAddon() replaces the copy. gameFolder() starts from the same
            // saved or given path that addonsDir() was worked out from above.
            snapshotSettingsBeforeUpdate(*manager.gameFolder(), {baseName(entry->Dir)});
            replaced = entry->Dir;
        }
    }

    ProgressLine progress(progressStyle(*options), row->Name);
    progress.start(fmt::format("installing version {}", row->Version));
    // replaced is empty when no installed copy was found.
    const auto installed = installAddon(
        manager.catalogue, *token, InstallTarget{row->Name, row->Version, row->Path}, *addonsDir,
        replaced, managerDownloadFolder(),
        [&progress](std::int64_t current, std::int64_t total) { progress.report(current, total); });
    if (!installed) {
        // Ends the progress output before the error line is printed.
        progress.finish("failed");
        return fail(fmt::format("{}: {}", row->Name, failureReason(installed.error())));
    }
    progress.finish(fmt::format("installed version {}", row->Version));
    if (options->json) {
        fmt::print("{}\n", dumpJson({{"name", row->Name},
                                     {"version", row->Version},
                                     {"installed", true},
                                     {"replaced", match != InstalledMatch::None}}));
    }
    return 0;
}

}  // namespace veltro::tool
