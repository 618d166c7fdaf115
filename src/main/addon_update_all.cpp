#include "main/addon_update_all.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "addons/addons_folder_lock.h"
#include "addons/archive_download.h"
#include "addons/check_list.h"
#include "addons/update_choice.h"
#include "addons/update_transaction.h"
#include "component/messagebox.h"
#include "main/game_location.h"
#include "main/installed_list.h"
#include "main/login.h"
#include "main/progress_text.h"
#include "main/settings.h"
#include "main/settings_snapshot.h"
#include "main/update_failure_text.h"
#include "util/logger.h"

namespace veltro {
namespace {

constexpr std::string_view kUpdateTitle = "插件更新";
constexpr std::string_view kUpdateAllText = "全部升级";
// Downloads at once; the others wait for one of these to finish.
constexpr std::size_t kParallelDownloads = 3;

// A CSS string holding the text: quotes and backslashes escaped, line breaks as escapes.
std::string cssString(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (c == '\n' || c == '\r' || c == '\f') {
            out += c == '\n' ? "\\a " : c == '\r' ? "\\d " : "\\c ";
        } else {
            out += c;
        }
    }
    return out + "\"";
}

// One entry's row while it updates. The list re-renders as other updates finish, which
// replaces the rows: a handle that has gone is looked up again by the row's name.
class RowView {
  public:
    RowView(App& app, std::string_view name)
        : m_app(app), m_selector("li[data-name=" + cssString(name) + "]") {}

    // The single update's look: the progress bar shown, the update button hidden.
    void show() {
        m_progress.reset();
        auto row = m_app.view.eLocalAddonList->select(m_selector);
        if (!row) return;
        auto progress = row->select(".list-li-progress");
        if (!progress) return;
        (void)progress->setStyle("visibility", "visible");
        if (auto button = row->select(".can-up")) (void)button->setStyle("visibility", "hidden");
        m_progress = *progress;
    }
    void report(std::int64_t written, std::int64_t total) {
        const ui::Value percent(std::to_string(progressPercent(written, total)));
        if (m_progress && m_progress->setValue(percent)) return;
        show();
        if (m_progress) (void)m_progress->setValue(percent);
    }
    void hideProgress() {
        if (m_progress && m_progress->setStyle("visibility", "hidden")) return;
        show();
        if (m_progress) (void)m_progress->setStyle("visibility", "hidden");
    }

  private:
    App& m_app;
    std::string m_selector;
    std::optional<ui::Element> m_progress;
};

// What one run of update-all shares between its workers.
struct UpdateAllRun {
    explicit UpdateAllRun(App& a) : app(a) {}

    App& app;
    std::string token;
    std::vector<UpdateTarget> targets;
    std::optional<ui::Element> control;

    std::mutex mutex;
    std::size_t next = 0;  // the first target no worker has taken
    std::size_t done = 0;
    std::vector<std::optional<std::string>> failures;  // by target

    // One snapshot of every target's settings, taken when the first target is about to be
    // replaced; the other workers wait for it.
    std::once_flag snapshot;
};

std::string progressLabel(std::size_t done, std::size_t total) {
    return "升级中 " + std::to_string(done) + "/" + std::to_string(total);
}

void snapshotOnce(UpdateAllRun& run) {
    std::call_once(run.snapshot, [&run] {
        std::vector<std::string> dirs;
        for (const UpdateTarget& target : run.targets) dirs.push_back(target.dir);
        snapshotBeforeUpdate(run.app, dirs);
    });
}

// What updateOne answers for a target that was deleted while it waited or downloaded: it
// is neither updated nor failed, and the summary leaves it out.
constexpr std::string_view kDeleted = "";

// The single update's steps for one target; answers the text it would have shown. A
// deletion of the add-on (its claim cancelled) ends the steps at the next safe point.
std::optional<std::string> updateOne(UpdateAllRun& run, const UpdateTarget& target) {
    App& app = run.app;
    const std::string& token = run.token;
    const auto deleted = [&app, &target] { return app.updating.cancelled(target.dir); };
    if (deleted()) {
        log::info("onClickUpdateAll: {} was deleted; not updated", target.name);
        return std::string(kDeleted);
    }
    auto fetch = prepareUpdate(app.catalogue, token, target, downloadFolder());
    if (!fetch) {
        log::info("onClickUpdateAll: {} {}", target.name, fetch.error().error.text());
        return updateAllFailureText(fetch.error());
    }
    RowView row(app, target.name);
    row.show();
    auto downloaded = downloadArchive(
        fetch->signedUrl, fetch->archivePath,
        [&row](std::int64_t written, std::int64_t total) { row.report(written, total); }, deleted);
    if (!downloaded && deleted()) {
        log::info("onClickUpdateAll: {} was deleted; its download was abandoned", target.name);
        return std::string(kDeleted);
    }
    if (!downloaded) return downloadFailureText(downloaded.error());
    row.hideProgress();

    snapshotOnce(run);
    // The AddOns folder's lock before the list's: waiting for another program's writer
    // must not hold the list, and the transaction takes this lock again without waiting.
    // A failure shows up in the transaction.
    const auto folder = AddonsFolderLock::acquire(getAddonsDir(app));
    std::unique_lock lock(app.installed.mutex);
    // A deletion cancels under this lock before it removes the folder: checked here, the
    // update either comes before the deletion or not at all.
    if (deleted()) {
        removeArchive(fetch->archivePath);
        log::info("onClickUpdateAll: {} was deleted; not updated", target.name);
        return std::string(kDeleted);
    }
    auto updated = applyUpdate(fetch->archivePath, target, getAddonsDir(app));
    ++app.installed.generation;  // a re-read that scanned before this must scan again
    if (!updated) {
        log::info(updated.error().error.text());
        return updateAllFailureText(updated.error());
    }
    InstalledState& s = app.installed;
    recordUpdated(s.tocList, s.tocCheckList, target.name, std::move(*updated));
    (void)fillAddonList(app, Reread::No);
    return std::nullopt;
}

void work(UpdateAllRun& run) {
    for (;;) {
        std::size_t at = 0;
        {
            std::lock_guard lock(run.mutex);
            if (run.next == run.targets.size()) return;
            at = run.next++;
        }
        const UpdateTarget& target = run.targets[at];
        auto failure = updateOne(run, target);
        run.app.updating.release(target.dir);
        std::lock_guard lock(run.mutex);
        run.failures[at] = std::move(failure);
        ++run.done;
        if (run.control) (void)run.control->setValue(progressLabel(run.done, run.targets.size()));
    }
}

// The count, then one entry per failure: the add-on's name with the reason in words, any
// technical detail on the lines after it. The box scrolls what does not fit.
std::string summary(const UpdateAllRun& run) {
    std::size_t updated = 0;
    std::size_t failed = 0;
    std::string lines;
    for (std::size_t i = 0; i < run.targets.size(); ++i) {
        if (run.failures[i] == kDeleted) continue;
        if (!run.failures[i]) {
            ++updated;
            continue;
        }
        ++failed;
        lines += "\n" + run.targets[i].name + "：" + *run.failures[i];
    }
    std::string head = "已升级 " + std::to_string(updated) + " 个插件";
    if (failed > 0) head += "，" + std::to_string(failed) + " 个未能升级：";
    return head + lines;
}

void runAll(const std::shared_ptr<UpdateAllRun>& run) {
    std::vector<std::thread> workers;
    const std::size_t count = std::min(kParallelDownloads, run->targets.size());
    for (std::size_t i = 0; i < count; ++i) workers.emplace_back([run] { work(*run); });
    for (auto& worker : workers) worker.join();
    if (run->control) (void)run->control->setValue(ui::Value(kUpdateAllText));
    run->app.updatingAll = false;
    component::notice(*run->app.w, summary(*run), component::kInformation, kUpdateTitle);
}

// The marked add-ons at the click, one entry each however many rows it has, each claimed
// so that no single update starts it again; the ones whose update already runs are left
// out.
std::vector<UpdateTarget> claimMarked(App& app) {
    std::lock_guard lock(app.installed.mutex);
    std::vector<UpdateTarget> targets;
    for (const TocInfo* info : markedAddons(app.installed.tocList)) {
        if (!app.updating.claim(info->Dir)) {
            log::info("onClickUpdateAll: {} is being updated", info->Name);
            continue;
        }
        targets.push_back({info->Dir, info->Name, info->OnLineVersion, info->OnLinePath});
    }
    return targets;
}

}  // namespace

ui::Value onClickUpdateAll(App& app, const std::vector<ui::Value>&) {
    log::info("onClickUpdateAll");
    const std::string token = app.config.get().Token;
    if (token.empty()) {
        component::notice(*app.w, kNotLoggedIn, component::kWarning);
        return {};
    }
    if (app.updatingAll.exchange(true)) return {};
    auto run = std::make_shared<UpdateAllRun>(app);
    run->token = token;
    run->targets = claimMarked(app);
    if (run->targets.empty()) {
        app.updatingAll = false;
        return {};
    }
    run->failures.resize(run->targets.size());
    if (auto control = app.view.root->select("#updateAll")) {
        run->control = *control;
        (void)run->control->setValue(progressLabel(0, run->targets.size()));
    }
    runInBackground([run] { runAll(run); });
    return {};
}

}  // namespace veltro
