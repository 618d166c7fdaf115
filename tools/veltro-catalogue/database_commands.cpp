// migrate and backup: the database itself.
#include <filesystem>
#include <iostream>

#include "catalogue/db/migrations.h"
#include "catalogue/db/sqlite_backup.h"
#include "catalogue/files/file_store.h"
#include "commands.h"
#include "settings.h"

namespace veltro::catalogue::tool {
namespace {

// Works on a bare database connection and never opens the file store. The count printed is what
// this run applied, so it can be zero.
int migrateCommand(const Arguments& args) {
    auto connection = db::open(databaseUrl(args));
    if (!connection) {
        failLine(connection.error().text());
        return kFailed;
    }
    auto applied = db::migrate(**connection);
    if (!applied) {
        failLine(applied.error().text());
        return kFailed;
    }
    auto version = db::schemaVersion(**connection);
    std::cout << "applied " << *applied << " migration(s); the schema is version "
              << version.value_or(0) << "\n";
    return kOk;
}

int backupCommand(const Arguments& args) {
    const std::string url = databaseUrl(args);
    // The check also guarantees the prefix that substr(7) cuts off: "sqlite:/srv/c.db" becomes the
    // path "/srv/c.db".
    if (!url.starts_with("sqlite:")) {
        failLine("backup copies SQLite databases; for PostgreSQL use pg_dump");
        return kFailed;
    }
    if (auto done = db::backupSqlite(url.substr(7), args.positional[0]); !done) {
        failLine(done.error().text());
        return kFailed;
    }
    std::cout << "backed up to " << args.positional[0] << "\n";
    return kOk;
}

// What a kill at any moment must leave whole: the database itself, every add-on's files, no
// temporary file of a dead writer (opening the file store removes those).
int checkCommand(const Arguments& args) {
    // The file store is opened before anything is examined, because opening it clears the
    // leftovers of dead writers; what the scan of tmp finds later then belongs to a writer still
    // running.
    auto files = openFiles(args);
    if (!files) {
        failLine(files.error().text());
        return kFailed;
    }
    auto store = openStore(args);
    if (!store) {
        failLine(store.error().text());
        return kFailed;
    }
    // Findings are gathered and not returned at once, so one run can report several. Failing to
    // open a store or to list the add-ons still ends the check immediately.
    std::vector<std::string> problems;
    if (store->connection().engine() == db::Engine::Sqlite) {
        // SQLite answers a single row "ok" for an intact database and otherwise rows that describe
        // the damage, so any other text is a finding. Other engines skip this step.
        auto rows = store->connection().query("PRAGMA integrity_check");
        if (!rows) {
            problems.push_back(rows.error().text());
        } else {
            for (const auto& row : *rows) {
                const auto* text = std::get_if<std::string>(&row.values.at(0));
                if (!text || *text != "ok")
                    problems.push_back("integrity: " + (text ? *text : "?"));
            }
        }
    }
    auto addons = store->addons();
    if (!addons) {
        failLine(addons.error().text());
        return kFailed;
    }
    for (const auto& a : *addons) {
        for (const auto& [sha256, what] :
             {std::pair{a.archiveSha256, "archive"}, std::pair{a.coverSha256, "cover"}}) {
            // An empty hash means no such file is recorded for the add-on, so there is nothing to
            // look for.
            if (sha256.empty()) continue;
            auto size = (*files)->sizeOf(sha256);
            // An error while asking and an empty answer are kept apart: the first reports the
            // store's own message, the second that the file is missing.
            if (!size) {
                problems.push_back(a.name + ": " + size.error().text());
            } else if (!*size) {
                problems.push_back(a.name + ": its " + what + " is missing");
            }
        }
    }
    // An object store shows an upload only once it is whole; a folder keeps its writers'
    // temporary files apart.
    if (const auto* folder = dynamic_cast<const FileStore*>(files->get())) {
        std::error_code ec;
        // Passing ec makes a failed opening yield an empty range instead of an exception, so a
        // store without a tmp folder adds no finding here.
        for (const auto& entry : std::filesystem::directory_iterator(folder->root() / "tmp", ec)) {
            problems.push_back("a temporary file of a running writer: " + entry.path().string());
        }
    }
    // Findings go to standard output, while failLine writes to standard error; a single finding is
    // enough for kFailed.
    for (const auto& p : problems) std::cout << p << "\n";
    if (!problems.empty()) return kFailed;
    std::cout << "ok: " << addons->size() << " add-ons, each with its files\n";
    return kOk;
}

}  // namespace

void addDatabaseCommands(std::vector<Command>& commands) {
    commands.push_back({"migrate", "migrate", {"--database", "--files"}, {}, 0, 0, migrateCommand});
    commands.push_back({"check", "check", {"--database", "--files"}, {}, 0, 0, checkCommand});
    commands.push_back(
        {"backup", "backup FILE", {"--database", "--files"}, {}, 1, 1, backupCommand});
}

}  // namespace veltro::catalogue::tool
