#include "main/addon_update.h"

#include <filesystem>
#include <mutex>
#include <optional>
#include <system_error>

#include "base/unicode_text.h"
#include "component/messagebox.h"
#include "main/addon_replacement.h"
#include "main/archive_download.h"
#include "main/check_list.h"
#include "main/game_location.h"
#include "main/install_steps.h"
#include "main/login.h"
#include "main/script_args.h"
#include "main/settings.h"
#include "util/archive_top_names.h"
#include "util/clean_path.h"
#include "util/decimal.h"
#include "util/downloader.h"
#include "util/logger.h"
#include "util/toc_reader.h"
#include "util/unzip.h"

namespace veltro {
namespace {

constexpr std::string_view kDownloadFailedTitle = "下载失败";
constexpr std::string_view kUpdateTitle = "插件更新";
constexpr std::string_view kUnzipFailed = "解压失败,请联系网站管理人员";

// What one update carries from the click to its callbacks.
struct UpdateJob {
    std::string dir;  // the clicked entry's folder, taken from the list at the click
    std::string name;
    std::int64_t version = 0;
    std::string archivePath;
    ui::Element progress;
};

struct RemoveOnExit {
    std::string path;
    ~RemoveOnExit() {
        std::error_code ec;
        std::filesystem::remove(path, ec);
    }
};

void finishUpdate(App& app, const UpdateJob& job, const Downloader::Outcome& outcome) {
    if (!outcome) {
        (void)component::MsgBox(*app.w, kDownloadFailedTitle, outcome.error().text(),
                                component::kWarning, {});
        return;
    }
    const RemoveOnExit archive{job.archivePath};
    (void)job.progress.setStyle("visibility", "hidden");

    std::unique_lock lock(app.installed.mutex);
    const std::string addonsDir = getAddonsDir(app);
    std::expected<TocInfo, Error> info = std::unexpected(Error("no extraction"));
    // The stamp is part of the update: a kill before it is done brings the old version back,
    // rather than leaving a new one that the next check would offer again.
    const auto names = archiveTopNames(job.archivePath);
    auto extracted =
        !names ? std::expected<void, Error>(std::unexpected(names.error()))
               : replaceAddonFolder(job.dir, addonsDir, *names, [&] {
                     auto unzipped = Unzip(job.archivePath, addonsDir);
                     if (!unzipped) return unzipped;
                     const auto toc = addonTocPath(addonsDir, job.name);
                     info = toc ? GetTocInfo(*toc, Stamp::Yes, job.version)
                                : std::expected<TocInfo, Error>(std::unexpected(toc.error()));
                     return unzipped;
                 });
    ++app.installed.generation;  // a re-read that scanned before this must scan again
    if (!extracted) {
        log::info(extracted.error().text());
        lock.unlock();
        (void)component::MsgBox(*app.w, kUpdateTitle, kUnzipFailed, component::kWarning, {});
        return;
    }
    if (!info) {
        log::info(info.error().text());
        return;
    }
    InstalledState& s = app.installed;
    const std::string key = addonKey(job.name);
    for (TocInfo& entry : s.tocList) {
        if (addonKey(entry.Name) == key) {
            entry = std::move(*info);
            break;
        }
    }
    if (s.tocCheckList) s.tocCheckList->erase(key);
    (void)fillAddonList(app, Reread::No);
}

// The click's view steps, under the installed list's lock so that the item read is the
// entry at that position. Answers the job without its archive path, or nothing.
std::optional<std::pair<UpdateJob, ui::Element>> readClickedItem(App& app, std::size_t position,
                                                                 std::string& unsignedPath) {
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
    unsignedPath = url ? *url : std::string();
    UpdateJob job{
        dir, name ? *name : std::string(), parseDecimal(*version).value_or(0), {}, *progress};
    return std::pair{std::move(job), *button};
}

}  // namespace

std::int64_t progressPercent(std::int64_t written, std::int64_t total) {
    return total > 0 ? written * 100 / total : 0;
}

std::expected<std::string, Error> archiveFileName(std::string_view unsignedPath) {
    // Trailing "/" are not a name of their own: "files/Foo.zip/" is still Foo.zip.
    std::string_view trimmed = unsignedPath;
    while (trimmed.ends_with('/')) trimmed.remove_suffix(1);
    const auto slash = trimmed.rfind('/');
    const std::string_view name =
        slash == std::string_view::npos ? trimmed : trimmed.substr(slash + 1);
    if (name.empty() || name == "." || name == "..")
        return std::unexpected(Error("下载地址无效: " + std::string(unsignedPath)));
    return std::string(name);
}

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
    std::string unsignedPath;
    auto clicked = readClickedItem(app, *position, unsignedPath);
    if (!clicked) return {};
    auto& [job, button] = *clicked;
    // The name becomes the folder and the .toc file that the update stamps, as for an install.
    if (!isFolderName(job.name)) {
        log::info("onClickUpdate: {} is not a folder name", job.name);
        (void)component::MsgBox(*app.w, component::kAppTitle, kUnknownAddonName,
                                component::kWarning, {});
        return {};
    }

    auto signedUrl = app.catalogue.getSignedUrl(unsignedPath, token);
    if (!signedUrl) {
        component::notice(*app.w, signedUrl.error().text(), component::kWarning);
        return {};
    }
    auto fileName = archiveFileName(unsignedPath);
    if (!fileName) {
        log::info(fileName.error().text());
        component::notice(*app.w, fileName.error().text(), component::kWarning);
        return {};
    }
    job.archivePath = joinPath(downloadFolder(), *fileName);

    startDownload(
        *signedUrl, job.archivePath,
        [progress = job.progress](std::int64_t written, std::int64_t total) {
            const std::string percent = std::to_string(progressPercent(written, total));
            (void)progress.setValue(ui::Value(percent));
            log::info("{}/{}, {}", written, total, percent);
        },
        [&app, job](const Downloader::Outcome& outcome) { finishUpdate(app, job, outcome); });
    (void)button.setStyle("visibility", "hidden");
    return {};
}

}  // namespace veltro
