// sync: checks every source and imports what is new, once or every --sync-minutes.
#include <chrono>
#include <iostream>
#include <thread>

#include "catalogue/db/maintenance_lock.h"
#include "commands.h"
#include "settings.h"
#include "sync_settings.h"
#include "util/logger.h"

namespace veltro::catalogue::tool {

// Opens its own store on each call and takes the lock on that store's connection. The lock is
// declared after the store, so it is destroyed first, while the connection still exists; keep that
// order.
std::expected<SyncReport, Error> runSync(const Arguments& args, const Files& files,
                                         const SyncSettings& settings, sources::HostGate& gate,
                                         const std::function<bool()>& stop) {
    auto store = openStore(args);
    if (!store) return std::unexpected(store.error());
    // Several instances on one database: whoever holds the lock syncs for all of them.
    auto lock = db::MaintenanceLock::tryTake(store->connection());
    if (!lock) return std::unexpected(lock.error());
    // The outer result says whether the lock could be asked for, the inner one whether it was
    // free. A lock held elsewhere is no error: the caller gets a report without outcomes.
    if (!*lock) {
        log::info("sync: skipped, another instance is syncing this catalogue");
        return SyncReport{};
    }
    // A steady clock, so a change of the system time can't distort the logged duration.
    const auto started = std::chrono::steady_clock::now();
    SyncReport report = syncSources(*store, files, settings, gate, systemClock(), stop);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now() - started)
                        .count();
    using Kind = SourceOutcome::Kind;
    log::info("sync: {} sources in {} ms: {} imported, {} unchanged, {} same bytes, {} failed",
              report.outcomes.size(), ms, report.count(Kind::Imported),
              report.count(Kind::Unchanged), report.count(Kind::SameBytes),
              report.count(Kind::Failed));
    return report;
}

namespace {

// Checks the settings and the interval before it opens the files, so a wrong flag ends with kUsage
// and files that can't be opened with kFailed.
int sync(const Arguments& args) {
    auto settings = syncSettings(args);
    if (!settings) {
        failLine(settings.error());
        return kUsage;
    }
    // Checked even with --once, which never waits. The default of 360 minutes is six hours.
    auto minutes =
        positiveNumber(setting(args, "--sync-minutes", "VELTRO_CATALOGUE_SYNC_MINUTES", "360"));
    if (!minutes) {
        failLine("--sync-minutes wants a positive number");
        return kUsage;
    }
    auto files = openFiles(args);
    if (!files) {
        failLine(files.error().text());
        return kFailed;
    }
    // Lives outside the loop, so all rounds share one gate.
    sources::HostGate gate;
    for (;;) {
        // Without --once an error here is only printed, and the next round tries again after the
        // wait.
        auto report = runSync(args, **files, *settings, gate);
        if (!report) {
            failLine(report.error().text());
            if (args.has("--once")) return kFailed;
        } else if (args.has("--once")) {
            // Each failure was logged once already, with its reason.
            for (const auto& o : report->outcomes) {
                if (o.kind != SourceOutcome::Kind::Imported) continue;
                std::cout << o.source << ": imported " << o.addonName << " version " << o.version
                          << "\n";
            }
            // One failed source is enough for kFailed, even when others were imported and printed
            // above.
            if (!report->anyFailed()) return kOk;
            failLine(std::to_string(report->count(SourceOutcome::Kind::Failed)) + " of " +
                     std::to_string(report->outcomes.size()) + " sources failed (see source list)");
            return kFailed;
        }
        // The wait starts when a round ends: at 30 minutes, a round that takes 5 puts the next
        // start 35 minutes after its own.
        std::this_thread::sleep_for(std::chrono::minutes(*minutes));
    }
}

}  // namespace

void addSyncCommand(std::vector<Command>& commands) {
    commands.push_back({"sync",
                        "sync [--once] [--sync-minutes N] [--size-limit BYTES] (exit 1 when a "
                        "source failed)",
                        {"--database", "--files", "--sync-minutes", "--size-limit"},
                        {"--once"},
                        0,
                        0,
                        sync});
}

}  // namespace veltro::catalogue::tool
