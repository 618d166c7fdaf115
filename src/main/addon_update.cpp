#include "main/addon_update.h"

#include <mutex>
#include <optional>

#include "addons/addons_folder_lock.h"
#include "addons/check_list.h"
#include "addons/install_steps.h"
#include "addons/update_transaction.h"
#include "component/messagebox.h"
#include "main/archive_download.h"
#include "main/game_location.h"
#include "main/installed_list.h"
#include "main/login.h"
#include "main/progress_text.h"
#include "main/script_args.h"
#include "main/settings.h"
#include "main/settings_snapshot.h"
#include "main/update_failure_text.h"
#include "util/decimal.h"
#include "util/logger.h"

namespace veltro {
namespace {

constexpr std::string_view kDownloadFailedTitle = "下载失败";
constexpr std::string_view kUpdateTitle = "插件更新";

// What one update carries from the click to its callbacks.
struct UpdateJob {
    UpdateTarget target;  // its folder taken from the list at the click
    std::string archivePath;
    ui::Element progress;
};

void finishUpdate(App& app, const UpdateJob& job, const std::expected<void, Error>& outcome) {
    if (!outcome) {
        (void)component::MsgBox(*app.w, kDownloadFailedTitle, outcome.error().text(),
                                component::kWarning, {});
        return;
    }
    (void)job.progress.setStyle("visibility", "hidden");

    // Copying files aside is no work for the list's lock.
    snapshotBeforeUpdate(app, {job.target.dir});
    // The AddOns folder's lock before the list's: waiting for another program's writer
    // must not hold the list, and the transaction takes this lock again without waiting.
    // A failure shows up in the transaction.
    std::optional folder(AddonsFolderLock::acquire(getAddonsDir(app)));
    std::unique_lock lock(app.installed.mutex);
    // Deleted while it downloaded: the deletion cancelled under this lock, so nothing of it
    // comes back.
    if (app.updating.cancelled(job.target.dir)) {
        removeArchive(job.archivePath);
        log::info("{} was deleted; not updated", job.target.name);
        return;
    }
    auto updated = applyUpdate(job.archivePath, job.target, getAddonsDir(app));
    ++app.installed.generation;  // a re-read that scanned before this must scan again
    if (!updated) {
        log::info(updated.error().error.text());
        if (updated.error().step != UpdateStep::Extraction) return;
        lock.unlock();
        folder.reset();  // no lock waits for the player
        (void)component::MsgBox(*app.w, kUpdateTitle, kUnzipFailed, component::kWarning, {});
        return;
    }
    InstalledState& s = app.installed;
    recordUpdated(s.tocList, s.tocCheckList, job.target.name, std::move(*updated));
    (void)fillAddonList(app, Reread::No);
}

// The click's view steps, under the installed list's lock so that the item read is the
// entry at that position. Answers the job without its archive path, or nothing.
std::optional<std::pair<UpdateJob, ui::Element>> readClickedItem(App& app, std::size_t position) {
    std::lock_guard lock(app.installed.mutex);
    if (position >= app.installed.tocList.size()) {
        log::info("onClickUpdate: no entry at position {}", position);
        return std::nullopt;
    }
    const std::string dir = app.installed.tocList[position].Dir;
    auto item = app.view.eLocalAddonList->child(position);
    if (!item) {
        log::info(item.error().text());
        return std::nullopt;
    }
    auto button = item->select(".can-up");
    auto progress = item->select(".list-li-progress");
    if (!button || !progress) {
        log::info((!button ? button.error() : progress.error()).text());
        return std::nullopt;
    }
    (void)progress->setStyle("visibility", "visible");
    auto url = button->attribute("data-download-url");
    auto name = item->attribute("data-name");
    auto version = button->attribute("data-download-version");
    if (!version) {
        log::info("url{}", version.error().text());
        return std::nullopt;
    }
    UpdateJob job{{dir, name ? *name : std::string(), parseDecimal(*version).value_or(0),
                   url ? *url : std::string()},
                  {},
                  *progress};
    return std::pair{std::move(job), *button};
}

}  // namespace

ui::Value onClickUpdate(App& app, const std::vector<ui::Value>& args) {
    log::info("{} onClickUpdate", argumentText(args, 0));
    const std::string token = app.config.get().Token;
    if (token.empty()) {
        component::notice(*app.w, kNotLoggedIn, component::kWarning);
        return {};
    }
    const auto position = indexArgument(args, 0);
    if (!position) {
        log::info("onClickUpdate: {} names no entry", argumentText(args, 0));
        return {};
    }
    auto clicked = readClickedItem(app, *position);
    if (!clicked) return {};
    auto& [job, button] = *clicked;
    // Update-all may have taken this entry already: one update of a folder at a time.
    if (!app.updating.claim(job.target.dir)) {
        log::info("onClickUpdate: {} is being updated", job.target.name);
        return {};
    }
    auto fetch = prepareUpdate(app.catalogue, token, job.target, downloadFolder());
    if (!fetch) {
        app.updating.release(job.target.dir);
        const UpdateFailure& failure = fetch.error();
        switch (failure.step) {
            case UpdateStep::AddonName:
                log::info("onClickUpdate: {} is not a folder name", job.target.name);
                (void)component::MsgBox(*app.w, component::kAppTitle, kUnknownAddonName,
                                        component::kWarning, {});
                break;
            case UpdateStep::ArchiveName:
                log::info(failure.error.text());
                component::notice(*app.w, failure.error.text(), component::kWarning);
                break;
            default:
                component::notice(*app.w, failure.error.text(), component::kWarning);
                break;
        }
        return {};
    }
    job.archivePath = fetch->archivePath;

    startDownload(
        fetch->signedUrl, job.archivePath,
        [progress = job.progress](std::int64_t written, std::int64_t total) {
            const std::string percent = std::to_string(progressPercent(written, total));
            (void)progress.setValue(ui::Value(percent));
            log::info("{}/{}, {}", written, total, percent);
        },
        [&app, job](const std::expected<void, Error>& outcome) {
            finishUpdate(app, job, outcome);
            app.updating.release(job.target.dir);
        });
    (void)button.setStyle("visibility", "hidden");
    return {};
}

}  // namespace veltro
