/*
 * Updates installed add-ons, either the named ones or all that are marked for an update. runUpdate
 * checks options, login and folder, reads the checked list, and lets chooseEntries split the
 * request into entries to update and results already known. It then asks for one settings snapshot
 * and updates the entries in turn. The results meet in one Outcome, which is printed as a summary
 * or as JSON and decides the exit status.
 */
#include <fmt/format.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "addons/check_list.h"
#include "addons/install_steps.h"
#include "addons/update_choice.h"
#include "addons/update_transaction.h"
#include "base/stop_request.h"
#include "commands.h"
#include "manager.h"
#include "progress_line.h"
#include "settings_snapshot.h"
#include "toc_json.h"
#include "util/clean_path.h"

namespace veltro::tool {
namespace {

// What the window says when an archive could not be extracted and the old version is back.
constexpr std::string_view kUnzipFailed = "解压失败,请联系网站管理人员";

constexpr std::string_view kStopped = "stopped";

// The text a single update in the window would show for the failure.
std::string failureReason(const UpdateFailure& failure) {
    // Tested first, because an update cut short by a stop request also arrives here as a failure,
    // and its step or error text would hide the real cause.
    if (stopRequested()) return std::string(kStopped);
    switch (failure.step) {
        case UpdateStep::AddonName:
            return oneLine(kUnknownAddonName);
        case UpdateStep::Extraction:
            return std::string(kUnzipFailed);
        default:
            return oneLine(failure.error.text());
    }
}

// Holds the result for each add-on asked for: chooseEntries adds those that are up to date or not
// installed, and the update loop adds the rest.
struct Outcome {
    std::vector<std::pair<std::string, std::int64_t>> updated;  // name, new stamp
    std::vector<std::string> upToDate;
    std::vector<std::pair<std::string, std::string>> failed;  // name, reason
};

// The entries to update, one per add-on (update_choice.h): every marked add-on with --all,
// else those named, each once.
std::vector<const TocInfo*> chooseEntries(const std::vector<TocInfo>& list,
                                          const ManagerOptions& options, Outcome& outcome) {
    if (hasFlag(options, "--all")) return markedAddons(list);
    // These pointers refer to elements of `list`, which must stay alive and unchanged while they
    // are used.
    std::vector<const TocInfo*> chosen;
    std::set<std::string> seen;
    for (const std::string_view name : options.words) {
        const std::string key = addonKey(name);
        // Names with the same key count once, so a repeated name does not raise the number asked
        // for.
        if (!seen.insert(key).second) continue;
        if (const TocInfo* marked = markedEntry(list, name)) {
            chosen.push_back(marked);
            continue;
        }
        // With no marked entry, an installed add-on is up to date and an unknown one counts as
        // failed.
        const auto found = std::ranges::find_if(
            list, [&](const TocInfo& entry) { return addonKey(entry.Name) == key; });
        if (found == list.end()) {
            outcome.failed.emplace_back(std::string(name), "not installed");
        } else {
            outcome.upToDate.push_back(found->Name);
        }
    }
    return chosen;
}

// With one add-on updated, one current and one not installed, this prints "updated 1 of 3 add-ons,
// 1 already up to date, 1 failed:" and then a line for the failure.
void printSummary(const Outcome& outcome, std::size_t asked) {
    fmt::print("updated {} of {} add-ons", outcome.updated.size(), asked);
    if (!outcome.upToDate.empty()) fmt::print(", {} already up to date", outcome.upToDate.size());
    if (outcome.failed.empty()) {
        fmt::print("\n");
        return;
    }
    fmt::print(", {} failed:\n", outcome.failed.size());
    for (const auto& [name, reason] : outcome.failed) fmt::print("  {}: {}\n", name, reason);
}

// All three keys are present even when their lists are empty, so a script can read them without
// testing for them.
void printJson(const Outcome& outcome) {
    auto updated = nlohmann::ordered_json::array();
    for (const auto& [name, version] : outcome.updated) {
        updated.push_back({{"name", name}, {"version", version}});
    }
    auto failed = nlohmann::ordered_json::array();
    for (const auto& [name, reason] : outcome.failed) {
        failed.push_back({{"name", name}, {"reason", reason}});
    }
    fmt::print("{}\n", dumpJson({{"updated", std::move(updated)},
                                 {"upToDate", outcome.upToDate},
                                 {"failed", std::move(failed)}}));
}

}  // namespace

int runUpdate(Args args) {
    const auto options = parseManagerOptions(args, {"--all"});
    if (!options) return optionError(options.error());
    // Equal means both or neither: --all with a name gives true == true, and no arguments give
    // false == false. Exactly one of the two is accepted.
    if (hasFlag(*options, "--all") == !options->words.empty()) return usage("update");
    const Manager manager(*options);
    const auto token = manager.token();
    if (!token) return fail(token.error());
    const auto addonsDir = manager.addonsDir();
    if (!addonsDir) return fail(addonsDir.error());
    const auto list = readCheckedList(manager, *addonsDir);
    if (!list) return fail(list.error());

    Outcome outcome;
    const std::vector<const TocInfo*> entries = chooseEntries(*list, *options, outcome);
    // Counted before the loop, which adds the entries to `updated` or `failed`; the same sum taken
    // later would count them twice.
    const std::size_t asked = entries.size() + outcome.upToDate.size() + outcome.failed.size();
    const ProgressStyle style = progressStyle(*options);
    const std::string downloads = managerDownloadFolder();
    if (!entries.empty()) {
        // One snapshot for the run, before the first add-on is replaced.
        std::vector<std::string> folders;
        for (const TocInfo* entry : entries) folders.push_back(baseName(entry->Dir));
        snapshotSettingsBeforeUpdate(*manager.gameFolder(), folders);
    }
    // One at a time: the updates write into the same AddOns folder, and one bar stays in
    // place on the terminal.
    for (const TocInfo* entry : entries) {
        // After a stop request the rest is not begun; the summary names each one.
        if (stopRequested()) {
            outcome.failed.emplace_back(entry->Name, std::string(kStopped));
            continue;
        }
        const UpdateTarget target{entry->Dir, entry->Name, entry->OnLineVersion, entry->OnLinePath};
        ProgressLine progress(style, entry->Name);
        progress.start(fmt::format("updating to {}", target.version));
        // The callback refers to this iteration's `progress`, so it must not be called once
        // updateAddon has returned.
        const auto updated = updateAddon(manager.catalogue, *token, target, *addonsDir, downloads,
                                         [&progress](std::int64_t current, std::int64_t total) {
                                             progress.report(current, total);
                                         });
        if (updated) {
            outcome.updated.emplace_back(entry->Name, updated->Ferrule_Version);
            progress.finish(fmt::format("updated to {}", updated->Ferrule_Version));
        } else {
            const std::string reason = failureReason(updated.error());
            outcome.failed.emplace_back(entry->Name, reason);
            progress.finish("failed: " + reason);
        }
    }
    if (options->json) {
        printJson(outcome);
    } else {
        printSummary(outcome, asked);
    }
    // One failure is enough for status 1, including a name that is not installed or an update not
    // begun after a stop request.
    return outcome.failed.empty() ? 0 : 1;
}

}  // namespace veltro::tool
