#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands.h"
#include "progress_line.h"
#include "service/catalogue_client.h"
#include "util/config_file.h"

namespace veltro::tool {

// The options every manager command takes, and the words left after them.
struct ManagerOptions {
    std::optional<std::string> game;      // --game PATH: the game application to use
    bool json = false;                    // --json: machine-readable output on standard output
    bool verbose = false;                 // --verbose: the core's log lines on standard error
    std::vector<std::string_view> flags;  // the command's own flags that were given
    std::vector<std::string_view> words;  // everything else, in order
};

// Splits the arguments; `allowedFlags` are the command's own ("--all"). An unknown option
// or a --game without its path fails with the line to print.
std::expected<ManagerOptions, std::string> parseManagerOptions(
    Args args, std::initializer_list<std::string_view> allowedFlags);

// Prints "veltro-tool: <message>" on standard error and returns 2, the usage errors' status.
int optionError(std::string_view message);

bool hasFlag(const ManagerOptions& options, std::string_view flag);

// What the window would use: the configuration file in HOME, the service URL setting, and
// the AddOns folder of the saved game location or of --game.
struct Manager {
    ConfigHolder config;
    CatalogueClient catalogue;
    std::optional<std::string> gameOverride;

    explicit Manager(const ManagerOptions& options);

    // The AddOns folder, or the line to print when no game location is known.
    std::expected<std::string, std::string> addonsDir() const;
    // The folder that holds the game application, or that same line.
    std::expected<std::string, std::string> gameFolder() const;
    // The login token, or the line to print when nobody is logged in.
    std::expected<std::string, std::string> token() const;
};

// The installed add-ons of the AddOns folder, marked from the catalogue's answer and
// ordered as the window lists them: entries with an update first.
std::expected<std::vector<TocInfo>, std::string> readCheckedList(const Manager& manager,
                                                                 const std::string& addonsDir);

// Where archives are downloaded to: $TMPDIR (or /tmp) joined with "veltro-download", the
// window's folder.
std::string managerDownloadFolder();

// Whether standard output is a terminal (progress bars) or a pipe or file (plain lines).
bool stdoutIsTerminal();
bool stdinIsTerminal();

// Asks on the terminal; anything but "y" or "yes" answers no.
bool askYes(std::string_view question);

// Bars on a terminal, plain lines otherwise, nothing with --json.
ProgressStyle progressStyle(const ManagerOptions& options);

// A message of the core on one line: its line breaks become blanks.
std::string oneLine(std::string_view message);

}  // namespace veltro::tool
