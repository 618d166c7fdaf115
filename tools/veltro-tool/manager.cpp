/*
 * Holds what the add-on commands share: option parsing, the configuration with the game's paths
 * and token, the checked list, and terminal helpers. A command parses its options first, which
 * also silences the log unless --verbose is given, and then builds a Manager from them; paths and
 * token are worked out from it on demand. Those lookups return a printable message as their error,
 * which the commands pass to fail().
 */
#include "manager.h"

#include <fmt/format.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "addons/check_list.h"
#include "addons/game_paths.h"
#include "addons/installed_scan.h"
#include "addons/snapshot_settings.h"
#include "util/clean_path.h"
#include "util/logger.h"

namespace veltro::tool {

// Options and words may be mixed: Foo --json Bar gives the words Foo and Bar. An extra flag
// outside allowedFlags is an error, so a command accepts only those it names. A lone - counts as a
// word.
std::expected<ManagerOptions, std::string> parseManagerOptions(
    Args args, std::initializer_list<std::string_view> allowedFlags) {
    ManagerOptions options;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        if (arg == "--game") {
            if (i + 1 == args.size())
                return std::unexpected("--game needs the game application's path");
            // Consumes the next argument whatever it looks like, so it is not read as an option; a
            // later --game wins.
            options.game = std::string(args[++i]);
        } else if (arg == "--json") {
            options.json = true;
        } else if (arg == "--verbose") {
            options.verbose = true;
        } else if (std::ranges::find(allowedFlags, arg) != allowedFlags.end()) {
            options.flags.push_back(arg);
        } else if (arg.starts_with("-") && arg.size() > 1) {
            return std::unexpected("unknown option \"" + std::string(arg) + "\"");
        } else {
            options.words.push_back(arg);
        }
    }
    // The core logs its steps on standard error; a command's own lines are its output.
    if (!options.verbose) log::setSink([](log::Level, std::string_view) {});
    return options;
}

int optionError(std::string_view message) {
    (void)fail(message);
    return 2;
}

bool hasFlag(const ManagerOptions& options, std::string_view flag) {
    return std::ranges::find(options.flags, flag) != options.flags.end();
}

Manager::Manager(const ManagerOptions& options) : gameOverride(options.game) {
    // Must come before gameFolder(), which may read the saved path from config.
    config.loadLocalConfig();
    // What a killed snapshot or restore of an earlier run left goes before this one writes.
    const auto game = gameFolder();
    // Runs without a known game too, with an empty folder name.
    removeSnapshotLeftovers(game ? *game : std::string());
}

namespace {

// A given --game wins over the saved path even when it is empty, so --game "" is an error and not
// a fall-back.
std::expected<std::string, std::string> gameExe(const Manager& manager) {
    std::string exe =
        manager.gameOverride ? *manager.gameOverride : manager.config.get().LocalEXEPath;
    if (exe.empty()) {
        return std::unexpected(
            "no game location is saved; choose the game in the window or pass --game PATH");
    }
    return exe;
}

}  // namespace

std::expected<std::string, std::string> Manager::addonsDir() const {
    const auto exe = gameExe(*this);
    if (!exe) return std::unexpected(exe.error());
    return addonsDirOf(*exe);
}

std::expected<std::string, std::string> Manager::gameFolder() const {
    const auto exe = gameExe(*this);
    if (!exe) return std::unexpected(exe.error());
    return gameFolderOf(*exe);
}

std::expected<std::string, std::string> Manager::token() const {
    std::string token = config.get().Token;
    if (token.empty()) return std::unexpected("not logged in; run veltro-tool login USER");
    return token;
}

std::expected<std::vector<TocInfo>, std::string> readCheckedList(const Manager& manager,
                                                                 const std::string& addonsDir) {
    std::vector<TocInfo> list = scanInstalled(addonsDir);
    const auto checkList = getCheckListByNames(manager.catalogue, list);
    if (!checkList)
        return std::unexpected("update check failed: " + oneLine(checkList.error().text()));
    // The check can succeed without a list; markEntries() then gets a null pointer.
    markEntries(list, *checkList ? &**checkList : nullptr);
    orderByUpdate(list);
    return list;
}

std::string managerDownloadFolder() {
    // A TMPDIR set to nothing counts as unset; /var/tmp gives /var/tmp/veltro-download.
    const char* tmp = std::getenv("TMPDIR");
    return joinPath(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp", "veltro-download");
}

bool askYes(std::string_view question) {
    fmt::print("{} [y/N] ", question);
    // The question has no newline, so without a flush it could stay in the buffer.
    std::fflush(stdout);
    std::string answer;
    if (!std::getline(std::cin, answer)) return false;
    // Only these three answers agree; Yes, an empty line and end of input mean no.
    return answer == "y" || answer == "Y" || answer == "yes";
}

bool stdoutIsTerminal() { return ::isatty(STDOUT_FILENO) == 1; }
bool stdinIsTerminal() { return ::isatty(STDIN_FILENO) == 1; }

// --json wins over the terminal check, so progress stays out of the machine-readable output.
ProgressStyle progressStyle(const ManagerOptions& options) {
    if (options.json) return ProgressStyle::Quiet;
    return stdoutIsTerminal() ? ProgressStyle::Bar : ProgressStyle::Lines;
}

// Puts one space for each newline, so "a\nb" becomes "a b".
std::string oneLine(std::string_view message) {
    std::string line(message);
    std::ranges::replace(line, '\n', ' ');
    return line;
}

}  // namespace veltro::tool
