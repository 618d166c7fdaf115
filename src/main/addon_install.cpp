#include "main/addon_install.h"

#include <array>
#include <optional>
#include <string>

#include "addons/addons_folder_lock.h"
#include "addons/install_steps.h"
#include "addons/install_transaction.h"
#include "component/messagebox.h"
#include "main/archive_download.h"
#include "main/game_location.h"
#include "main/installed_list.h"
#include "main/login.h"
#include "main/progress_text.h"
#include "main/script_args.h"
#include "main/settings.h"
#include "main/settings_snapshot.h"
#include "util/decimal.h"
#include "util/logger.h"

namespace veltro {
namespace {

using component::kAppTitle;
using component::kInformation;
using component::kQuestion;
using component::kWarning;

void setButtonText(const ui::Element& button, std::string_view text) {
    if (auto set = button.setValue(ui::Value(text)); !set) log::info(set.error().text());
}

// What the download's callbacks keep of the clicked row.
struct Install {
    ui::Element btnAdd;
    std::string downloadPath;
    InstallTarget target;
};

void finishInstall(App& app, const Install& job, const std::expected<void, Error>& outcome) {
    if (!outcome) {
        app.downloads.release(job.downloadPath);
        (void)component::MsgBox(*app.w, "更新失败", outcome.error().text(), kWarning, {});
        return;
    }
    setButtonText(job.btnAdd, "下载完成");
    // An install over an installed copy replaces it as an update does: its settings are
    // kept in a snapshot first, outside the list's lock.
    std::optional<std::string> replaced;
    {
        std::lock_guard lock(app.installed.mutex);
        if (const TocInfo* entry = findInstalled(app.installed.tocList, job.target.name))
            replaced = entry->Dir;
    }
    if (replaced) snapshotBeforeUpdate(app, {*replaced});
    std::expected<void, Error> unzipped;
    {
        // The AddOns folder's lock before the list's: waiting for another program's writer
        // must not hold the list, and the transaction takes this lock again without waiting.
        // A failure shows up in the transaction.
        const auto folder = AddonsFolderLock::acquire(getAddonsDir(app));
        // Installs and updates write into the AddOns folder one at a time: a failed one
        // removes what its own extraction added, which must not take another's files along.
        std::lock_guard lock(app.installed.mutex);
        unzipped = installArchive(job.downloadPath, job.target, getAddonsDir(app), replaced);
        ++app.installed.generation;  // a re-read that scanned before this must scan again
    }
    if (!unzipped) {
        log::info(unzipped.error().text());
        setButtonText(job.btnAdd, "解压失败");
    } else {
        runInBackground([&app] { (void)fillAddonList(app, Reread::Yes); });
        setButtonText(job.btnAdd, "安装成功");
    }
    app.downloads.release(job.downloadPath);
}

// Asks before replacing an installed copy; true when the install goes on.
bool confirmReplace(App& app, std::string_view name, std::int64_t version) {
    InstalledMatch match;
    {
        std::lock_guard lock(app.installed.mutex);
        match = compareInstalled(app.installed.tocList, name, version);
    }
    std::string_view question;
    switch (match) {
        case InstalledMatch::None:
            return true;
        case InstalledMatch::UpToDate:
            component::notice(*app.w, "已是最新版本\n无需安装或更新", kInformation);
            return false;
        case InstalledMatch::Upgrade:
            question = "可升级到最新版本\n是否使用本站最新版本？";
            break;
        case InstalledMatch::Foreign:
            question = "发现非本站资源\n是否使用本站最新版本？";
            break;
    }
    const auto answer =
        component::MsgBox(*app.w, kAppTitle, question, kQuestion, std::array{Ok, Cancel});
    // A box that could not be shown does not stop the install.
    return !answer || *answer == Ok.Id;
}

}  // namespace

ui::Value onClickAdd(App& app, const std::vector<ui::Value>& args) {
    const std::string token = app.config.get().Token;
    if (token.empty()) {
        component::notice(*app.w, kNotLoggedIn, kWarning);
        log::info("no loginPermission");
        return {};
    }
    const auto index = indexArgument(args, 0);
    if (!index) {
        log::info("no row at index {}", textArgument(args, 0));
        return {};
    }
    const auto row = app.view.eOnLineAddonList->child(*index);
    if (!row) {
        log::info(row.error().text());
        return {};
    }
    const auto btnAdd = row->select(".add");
    if (!btnAdd) {
        log::info(btnAdd.error().text());
        return {};
    }
    const auto url = row->attribute("data-download-url");
    if (!url) {
        log::info("url" + url.error().text());
        return {};
    }
    const auto name = row->attribute("data-name");
    if (!name) {
        log::info("name" + name.error().text());
        return {};
    }
    const auto versionText = row->attribute("data-version");
    if (!versionText) {
        log::info("version" + versionText.error().text());
        return {};
    }
    const std::int64_t version = parseDecimal(*versionText).value_or(0);

    const InstallTarget target{*name, version, *url};
    const auto downloadPath = installArchivePath(target, downloadFolder());
    if (!downloadPath) {
        if (downloadPath.error().step == InstallStep::AddonName) {
            (void)component::MsgBox(*app.w, kAppTitle, kUnknownAddonName, kWarning, {});
            setButtonText(*btnAdd, "资源异常");
        } else {
            component::notice(*app.w, downloadPath.error().error.text(), kWarning);
        }
        return {};
    }
    // A second click while the archive is still downloading would write into the same
    // file: it neither asks again nor starts another download.
    Install job{*btnAdd, *downloadPath, target};
    if (!app.downloads.claim(job.downloadPath)) {
        log::info("already downloading {}", job.downloadPath);
        return {};
    }
    if (!confirmReplace(app, *name, version)) {
        app.downloads.release(job.downloadPath);
        return {};
    }
    const auto signedUrl = app.catalogue.getSignedUrl(*url, token);
    if (!signedUrl) {
        app.downloads.release(job.downloadPath);
        component::notice(*app.w, signedUrl.error().text(), kWarning);
        return {};
    }

    startDownload(
        *signedUrl, job.downloadPath,
        [button = job.btnAdd](std::int64_t current, std::int64_t total) {
            if (auto text = progressText(current, total)) setButtonText(button, *text);
        },
        [&app, job](const std::expected<void, Error>& outcome) {
            finishInstall(app, job, outcome);
        });
    log::info(*name);
    return {};
}

}  // namespace veltro
