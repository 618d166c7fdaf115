// veltro-tool: command-line access to the core, for scripting, support and benchmarks.
#include <fmt/format.h>

#include <cstdio>
#include <string_view>
#include <vector>

#include "commands.h"
#include "service/personal_catalogue.h"
#include "stop_signals.h"

namespace veltro::tool {
namespace {

// Keep in the order `--help` lists them.
const Command kCommands[] = {
    {"toc", "FILE [--stamp VERSION]",
     "Reads a .toc file and prints its record as one JSON object; with --stamp, appends the "
     "version stamp line first.",
     runToc},
    {"scan", "ADDONS_DIR",
     "Lists the add-ons installed in an AddOns folder as a JSON array in list order.", runScan},
    {"unzip", "ARCHIVE DEST", "Extracts a ZIP archive into the folder DEST.", runUnzip},
    {"download", "URL FILE",
     "Downloads URL into FILE, printing progress lines CURRENT/TOTAL on standard error.",
     runDownload},
    {"archive", "list FILE | cat FILE NAME | pack DIR MANIFEST OUT",
     "Lists a resource archive's items, writes one item's expanded bytes to standard output, "
     "or packs a resource folder by its manifest.",
     runArchive},
    {"addons", "[--game PATH] [--json]",
     "Lists the installed add-ons with their versions, stamps and the updates the catalogue "
     "offers, as a table or, with --json, one JSON object.",
     runAddons},
    {"update", "NAME... | --all [--game PATH] [--json]",
     "Updates the named add-ons, or with --all every one the catalogue has a newer version "
     "of, one after another, then prints a summary; exits 0 only when every update succeeded.",
     runUpdate},
    {"install", "NAME [--replace] [--game PATH] [--json]",
     "Installs the catalogue's add-on of that name (letter case aside); an installed copy is "
     "replaced only with --replace, or when the terminal's player says yes.",
     runInstall},
    {"login", "USER [--json]",
     "Logs in to the catalogue service with the password from standard input (asked without "
     "echo on a terminal) and saves the token in the configuration file; it is never printed.",
     runLogin},
    {"snapshots", "list [--json] | restore ID [--game PATH] [--replace] [--json]",
     "Lists the snapshots of saved settings taken before deletions, updates and restores, "
     "newest first, or puts one snapshot's files back into the game folder; files that "
     "differ are replaced only with --replace, or when the terminal's player says yes.",
     runSnapshots},
};

// The stream is the caller's choice: standard output for help that was asked for, standard error
// for a call without a command.
void printHelp(std::FILE* out) {
    fmt::print(out, "usage: veltro-tool COMMAND [ARGS...]\n\ncommands:\n");
    // Taken from kCommands, so a new command shows up by itself; the notes below are plain text
    // and must be kept up by hand.
    for (const Command& c : kCommands) {
        fmt::print(out, "  {} {}\n      {}\n", c.name, c.usage, c.help);
    }
    fmt::print(out,
               "\nThe add-on commands (addons, update, install, login, snapshots) use the window's "
               "configuration file ($HOME/ferrule_config)\nfor the login token and the game "
               "location, and VELTRO_SERVICE_URL for the catalogue service; the snapshots lie in\n"
               "$XDG_DATA_HOME/veltro/snapshots (~/.local/share/veltro/snapshots), and update and "
               "install --replace\nfirst take one of the settings of the add-ons they replace.\n"
               "  --game PATH  the game application (.../_classic_/wow.app) instead of the "
               "saved location\n"
               "  --json       machine-readable output on standard output\n"
               "  --verbose    the core's log lines on standard error\n"
               "Errors are one line on standard error; usage errors exit 2, failures 1; update, "
               "install and\nsnapshots restore stopped by SIGINT or SIGTERM roll back, sum up and "
               "exit 130 or 143.\n");
}

}  // namespace

// Gives back the status so that commands can write return fail(...). The message is printed as it
// is, so a newline in it makes more than one line unless the caller uses oneLine().
int fail(std::string_view message) {
    fmt::print(stderr, "veltro-tool: {}\n", message);
    return 1;
}

// The name must match an entry of kCommands; with no match nothing is printed, though the status
// is still 2.
int usage(std::string_view name) {
    for (const Command& c : kCommands) {
        if (c.name == name) fmt::print(stderr, "usage: veltro-tool {} {}\n", c.name, c.usage);
    }
    return 2;
}

}  // namespace veltro::tool

// Settles the general help first, then looks the command up in kCommands and runs it. Signal
// handling is set up before the lookup, the personal catalogue only after it, so neither help nor
// an unknown command starts a catalogue.
int main(int argc, char** argv) {
    using namespace veltro::tool;
    // The views point into argv, and each command gets a span over this vector, so both must last
    // until the command returns.
    const std::vector<std::string_view> args(argv + 1, argv + argc);
    // The empty check must come first, as args[0] does not exist without arguments.
    if (args.empty() || args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
        printHelp(args.empty() ? stderr : stdout);
        // A call without a command is a usage error, 2; help that was asked for is a success, 0.
        return args.empty() ? 2 : 0;
    }
    // The commands that write take SIGINT and SIGTERM as a request to stop at a safe point.
    if (args[0] == "update" || args[0] == "install" || args[0] == "snapshots") stopOnSignals();
    for (const Command& c : kCommands) {
        if (c.name != args[0]) continue;
        // For install Foo --json this leaves Foo and --json; with a command alone the span is
        // empty.
        const Args rest = Args(args).subspan(1);
        // Only the first argument is checked. In install Foo --help the flag reaches
        // parseManagerOptions(), which refuses it as unknown.
        if (!rest.empty() && (rest[0] == "--help" || rest[0] == "-h")) {
            fmt::print("usage: veltro-tool {} {}\n  {}\n", c.name, c.usage, c.help);
            return 0;
        }
        // The commands that ask the catalogue start the personal one first when its address
        // is on this machine and nothing answers; it ends when the command does.
        veltro::PersonalCatalogue personal;
        // The variable is declared outside this block so that a started catalogue lives until
        // c.run() has returned.
        if (c.name == "addons" || c.name == "update" || c.name == "install" || c.name == "login") {
            personal = veltro::startPersonalCatalogue(veltro::personalCatalogueOptions());
        }
        // Used only if no stop signal came: stoppedStatus() wins otherwise, with 130 for SIGINT
        // (128 + 2) or 143 for SIGTERM (128 + 15).
        const int status = c.run(rest);
        // A command cut short by SIGINT or SIGTERM has summed up; its status says why it ended.
        return stoppedStatus().value_or(status);
    }
    // Reached only when no name matched, since a match returns from inside the loop.
    fmt::print(stderr, "veltro-tool: unknown command \"{}\"; see veltro-tool --help\n", args[0]);
    return 2;
}
