// migrate and backup: the database itself.
#include <iostream>

#include "catalogue/db/migrations.h"
#include "catalogue/db/sqlite_backup.h"
#include "commands.h"
#include "settings.h"

namespace veltro::catalogue::tool {
namespace {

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

}  // namespace

void addDatabaseCommands(std::vector<Command>& commands) {
    commands.push_back({"migrate", "migrate", {"--database", "--files"}, {}, 0, 0, migrateCommand});
    commands.push_back(
        {"backup", "backup FILE", {"--database", "--files"}, {}, 1, 1, backupCommand});
}

}  // namespace veltro::catalogue::tool
