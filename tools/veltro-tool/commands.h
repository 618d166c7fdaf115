#pragma once

#include <span>
#include <string_view>

namespace veltro::tool {

using Args = std::span<const std::string_view>;

// Each command takes the arguments after its name and returns the exit status.
struct Command {
    std::string_view name;
    std::string_view usage;  // arguments, e.g. "FILE [--stamp VERSION]"
    std::string_view help;   // one sentence
    int (*run)(Args args);
};

int runToc(Args args);
int runScan(Args args);
int runUnzip(Args args);
int runDownload(Args args);
int runArchive(Args args);
int runAddons(Args args);
int runUpdate(Args args);
int runInstall(Args args);
int runLogin(Args args);
int runSnapshots(Args args);

// Prints "veltro-tool: <message>" on standard error and returns 1.
int fail(std::string_view message);
// Prints the command's usage line on standard error and returns 2.
int usage(std::string_view name);

}  // namespace veltro::tool
