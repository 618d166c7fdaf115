/*
 * Turns a command's flags and environment into values and open stores. The database URL, the files
 * URL and the hash cost go through setting, which fixes the order of precedence, and openStore and
 * openFiles then open what the URLs name. Failures come back as Error values, leaving it to the
 * command to print them and choose its exit code.
 */
#include "settings.h"

#include <cstdlib>
#include <filesystem>

#include "catalogue/db/migrations.h"
#include "catalogue/files/file_store.h"
#include "catalogue/http/routes.h"
#include "catalogue/s3/s3_file_store.h"

namespace veltro::catalogue::tool {
namespace {

// $XDG_DATA_HOME/veltro-catalogue, ~/.local/share/veltro-catalogue without it; the macOS
// place for an application's data there.
std::string dataFolder() {
#ifdef __APPLE__
    const char* home = std::getenv("HOME");
    return std::string(home ? home : ".") + "/Library/Application Support/Veltro Catalogue";
#else
    // Only an absolute path is taken; a relative XDG_DATA_HOME is ignored, as the XDG base
    // directory rules ask.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg == '/') {
        return std::string(xdg) + "/veltro-catalogue";
    }
    const char* home = std::getenv("HOME");
    // Without HOME the folder lands below the current directory.
    return std::string(home ? home : ".") + "/.local/share/veltro-catalogue";
#endif
}

}  // namespace

std::string setting(const Arguments& args, std::string_view flag, const char* environment,
                    const std::string& fallback) {
    // A flag that was given wins even when its value is empty, while an empty environment variable
    // counts as not set.
    if (auto given = args.value(flag)) return *given;
    if (const char* env = std::getenv(environment); env && *env) return env;
    return fallback;
}

std::string databaseUrl(const Arguments& args) {
    return setting(args, "--database", "VELTRO_CATALOGUE_DATABASE",
                   "sqlite:" + dataFolder() + "/catalogue.db");
}

std::string filesUrl(const Arguments& args) {
    return setting(args, "--files", "VELTRO_CATALOGUE_FILES", "file:" + dataFolder() + "/files");
}

std::expected<HashCost, Error> hashCost(const Arguments& args) {
    const std::string cost = setting(args, "--hash-cost", "VELTRO_CATALOGUE_HASH_COST", "moderate");
    if (cost == "moderate") return HashCost::Moderate;
    if (cost == "interactive") return HashCost::Interactive;
    return std::unexpected(Error("unknown hash cost \"" + cost + "\" (moderate or interactive)"));
}

std::expected<Store, Error> openStore(const Arguments& args) {
    const std::string url = databaseUrl(args);
    if (url.starts_with("sqlite:")) {
        // The default place may not exist yet.
        std::error_code ec;
        // Skips the 7 characters of "sqlite:" and makes only the folders above the file:
        // "sqlite:/a/b/catalogue.db" makes /a/b. The error code overload keeps a failure here from
        // throwing.
        std::filesystem::create_directories(std::filesystem::path(url.substr(7)).parent_path(), ec);
    }
    auto connection = db::open(url);
    if (!connection) return std::unexpected(connection.error());
    // Each opening brings the schema up to date, so even a command that only reads, such as
    // "source list", can change the database.
    if (auto migrated = db::migrate(**connection); !migrated) {
        return std::unexpected(migrated.error());
    }
    return Store(std::move(*connection));
}

std::expected<std::unique_ptr<Files>, Error> openFiles(const Arguments& args) {
    const std::string url = filesUrl(args);
    // Only the "s3:" prefix is tested here; every other URL goes to FileStore::open, which accepts
    // or refuses it.
    if (url.starts_with("s3:")) {
        auto store = S3FileStore::open(url, [](const char* name) { return std::getenv(name); });
        if (!store) return std::unexpected(store.error());
        return std::make_unique<S3FileStore>(std::move(*store));
    }
    auto store = FileStore::open(url);
    if (!store) return std::unexpected(store.error());
    return std::make_unique<FileStore>(std::move(*store));
}

// Shared by the flags for which zero makes no sense, such as counts, durations and category ids;
// zero and negative numbers give nullopt like unreadable text.
std::optional<std::int64_t> positiveNumber(std::string_view text) {
    auto number = parseInteger(text);
    if (!number || *number <= 0) return std::nullopt;
    return number;
}

}  // namespace veltro::catalogue::tool
