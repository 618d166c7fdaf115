// veltro-tool: command-line access to the core, for scripting, support and benchmarks.
#include <fmt/format.h>

#include <cstdio>
#include <string_view>
#include <vector>

#include "commands.h"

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
};

void printHelp(std::FILE* out) {
    fmt::print(out, "usage: veltro-tool COMMAND [ARGS...]\n\ncommands:\n");
    for (const Command& c : kCommands) {
        fmt::print(out, "  {} {}\n      {}\n", c.name, c.usage, c.help);
    }
}

}  // namespace

int fail(std::string_view message) {
    fmt::print(stderr, "veltro-tool: {}\n", message);
    return 1;
}

int usage(std::string_view name) {
    for (const Command& c : kCommands) {
        if (c.name == name) fmt::print(stderr, "usage: veltro-tool {} {}\n", c.name, c.usage);
    }
    return 2;
}

}  // namespace veltro::tool

int main(int argc, char** argv) {
    using namespace veltro::tool;
    const std::vector<std::string_view> args(argv + 1, argv + argc);
    if (args.empty() || args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
        printHelp(args.empty() ? stderr : stdout);
        return args.empty() ? 2 : 0;
    }
    for (const Command& c : kCommands) {
        if (c.name != args[0]) continue;
        const Args rest = Args(args).subspan(1);
        if (!rest.empty() && (rest[0] == "--help" || rest[0] == "-h")) {
            fmt::print("usage: veltro-tool {} {}\n  {}\n", c.name, c.usage, c.help);
            return 0;
        }
        return c.run(rest);
    }
    fmt::print(stderr, "veltro-tool: unknown command \"{}\"; see veltro-tool --help\n", args[0]);
    return 2;
}
