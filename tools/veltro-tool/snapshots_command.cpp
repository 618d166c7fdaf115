/*
 * Lists the user's settings snapshots and restores one of them. runSnapshots picks runList or
 * runRestore by the first word; both parse the remaining arguments and open the store through
 * userSnapshotStore. A listing goes out as a table or as JSON. A restore runs in two steps:
 * planRestore compares the snapshot with the game folder, then applyRestore carries out that plan,
 * with the question about differing files settled in between.
 */
#include <fmt/format.h>

#include <algorithm>
#include <string>
#include <vector>

#include "addons/snapshot_restore.h"
#include "addons/snapshot_settings.h"
#include "commands.h"
#include "manager.h"
#include "toc_json.h"

namespace veltro::tool {
namespace {

// What the table calls an operation: the snapshot was taken before it.
std::string_view operationWords(SnapshotOperation operation) {
    // There is no default label, so a compiler can warn when a new operation lacks its words; the
    // return after the switch covers a value outside the enum.
    switch (operation) {
        case SnapshotOperation::DeleteAddon:
            return "delete add-on";
        case SnapshotOperation::DeleteAllSettings:
            return "delete all settings";
        case SnapshotOperation::DeleteAll:
            return "delete all add-ons and settings";
        case SnapshotOperation::Update:
            return "update";
        case SnapshotOperation::Restore:
            return "before restore";
    }
    return "?";
}

// Units step at 1024: 1023 gives "1023 B" and 1536 gives "1.5 KiB". MiB is the largest unit, so 2
// GiB reads "2048.0 MiB".
std::string sizeText(std::uint64_t bytes) {
    if (bytes < 1024) return fmt::format("{} B", bytes);
    if (bytes < 1024 * 1024) return fmt::format("{:.1f} KiB", static_cast<double>(bytes) / 1024);
    return fmt::format("{:.1f} MiB", static_cast<double>(bytes) / (1024 * 1024));
}

// An empty list gives "-", so the table cell is not left blank.
std::string joined(const std::vector<std::string>& names) {
    if (names.empty()) return "-";
    std::string out;
    for (const std::string& name : names) out += (out.empty() ? "" : ",") + name;
    return out;
}

// Builds all the rows before printing, because a column's width is known only once every cell's
// text exists.
void printTable(const std::vector<SnapshotSummary>& snapshots, const std::string& folder) {
    struct Row {
        std::string id, time, operation, addons, files, size;
    };
    std::vector<Row> rows;
    Row widths{"ID", "TIME", "OPERATION", "ADDONS", "FILES", "SIZE"};
    for (const SnapshotSummary& s : snapshots) {
        rows.push_back({s.id, manifestLocalTime(s.manifest.time),
                        std::string(operationWords(s.manifest.operation)),
                        joined(s.manifest.addons), std::to_string(s.manifest.files.size()),
                        sizeText(s.bytes)});
    }
    // Starting from the headings' lengths keeps a column from being narrower than its heading,
    // even with no rows.
    std::size_t w[6] = {widths.id.size(),     widths.time.size(),  widths.operation.size(),
                        widths.addons.size(), widths.files.size(), widths.size.size()};
    for (const Row& r : rows) {
        w[0] = std::max(w[0], r.id.size());
        w[1] = std::max(w[1], r.time.size());
        w[2] = std::max(w[2], r.operation.size());
        w[3] = std::max(w[3], r.addons.size());
        w[4] = std::max(w[4], r.files.size());
        w[5] = std::max(w[5], r.size.size());
    }
    // Text columns align left and the two number columns right, with two blanks between columns.
    const auto line = [&](const Row& r) {
        fmt::print("{:<{}}  {:<{}}  {:<{}}  {:<{}}  {:>{}}  {:>{}}\n", r.id, w[0], r.time, w[1],
                   r.operation, w[2], r.addons, w[3], r.files, w[4], r.size, w[5]);
    };
    line(widths);
    for (const Row& r : rows) line(r);
    if (rows.empty()) {
        fmt::print("no snapshots in {}\n", folder);
    } else {
        std::uint64_t bytes = 0;
        for (const SnapshotSummary& s : snapshots) bytes += s.bytes;
        fmt::print("{} snapshots, {} in all\n", rows.size(), sizeText(bytes));
    }
}

// Scripts get the raw values here: the time as the manifest holds it and sizes in bytes, where the
// table shows local time and rounded units.
nlohmann::ordered_json snapshotJson(const SnapshotSummary& s) {
    auto files = nlohmann::ordered_json::array();
    for (const SnapshotFile& f : s.manifest.files) {
        files.push_back({{"path", f.path}, {"size", f.size}, {"sha256", f.sha256}});
    }
    return {
        {"id", s.id},
        {"time", s.manifest.time},
        {"gameFolder", s.manifest.gameFolder},
        {"operation", operationName(s.manifest.operation)},
        {"addons", s.manifest.addons},
        {"files", std::move(files)},
        {"bytes", s.bytes},
    };
}

int runList(Args args) {
    const auto options = parseManagerOptions(args, {});
    if (!options) return optionError(options.error());
    // The store is found without a game folder, so --game has no use here and gets the usage text,
    // as does any extra word.
    if (!options->words.empty() || options->game) return usage("snapshots");
    const SnapshotStore store = userSnapshotStore();
    if (store.folder().empty()) return fail("no home folder is known for the snapshots");
    const std::vector<SnapshotSummary> snapshots = store.list();
    if (!options->json) {
        printTable(snapshots, store.folder());
        return 0;
    }
    auto list = nlohmann::ordered_json::array();
    for (const SnapshotSummary& s : snapshots) list.push_back(snapshotJson(s));
    fmt::print("{}\n", dumpJson(list));
    return 0;
}

void printDiffering(const RestorePlan& plan) {
    for (const RestoreItem& item : plan.items) {
        if (item.state == RestoreState::Differs)
            fmt::print("  differs from the snapshot: {}\n", item.file.path);
    }
}

int runRestore(Args args) {
    const auto options = parseManagerOptions(args, {"--replace"});
    if (!options) return optionError(options.error());
    if (options->words.size() != 1) return usage("snapshots");
    const std::string id(options->words[0]);
    const Manager manager(*options);
    const auto gameFolder = manager.gameFolder();
    if (!gameFolder) return fail(gameFolder.error());
    const SnapshotStore store = userSnapshotStore();
    if (store.folder().empty()) return fail("no home folder is known for the snapshots");
    // The whole snapshot is checked here, before anything is written.
    const auto plan = planRestore(store, id, *gameFolder);
    if (!plan) return fail(fmt::format("{}: {}", id, oneLine(plan.error().text())));

    const std::size_t differing = plan->count(RestoreState::Differs);
    bool replace = hasFlag(*options, "--replace");
    // A question needs a terminal on both sides, and with --json standard output must hold only
    // the JSON object, so nothing is asked then.
    const bool interactive = stdinIsTerminal() && stdoutIsTerminal() && !options->json;
    // When no question can be asked and --replace is absent, `replace` stays false and the
    // differing files are kept.
    if (differing > 0 && !replace && interactive) {
        printDiffering(*plan);
        replace = askYes(fmt::format("replace {} files that differ from the snapshot?", differing));
    }
    const auto result = applyRestore(store, *plan, replace);
    if (!result) return fail(fmt::format("{}: {}", id, oneLine(result.error().text())));

    if (options->json) {
        fmt::print("{}\n", dumpJson({{"id", id},
                                     {"gameFolder", plan->gameFolder},
                                     {"restored", result->restored},
                                     {"same", result->same},
                                     {"kept", result->kept}}));
        return 0;
    }
    fmt::print("restored {} files; {} already there; {} kept\n", result->restored, result->same,
               result->kept);
    // An interactive user has already seen this list and answered; in a script the kept files are
    // named only here.
    if (result->kept > 0 && !interactive) {
        printDiffering(*plan);
        fmt::print("the differing files were kept; pass --replace to replace them\n");
    }
    return 0;
}

}  // namespace

// The subcommand must come first: "list --json" works, while "--json list" gets the usage text.
int runSnapshots(Args args) {
    if (args.empty()) return usage("snapshots");
    if (args[0] == "list") return runList(args.subspan(1));
    if (args[0] == "restore") return runRestore(args.subspan(1));
    return usage("snapshots");
}

}  // namespace veltro::tool
