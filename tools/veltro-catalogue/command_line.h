#pragma once

#include <expected>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace veltro::catalogue::tool {

// A command's words after its name: positional arguments, valued flags (repeatable) and
// switches.
struct Arguments {
    std::vector<std::string> positional;
    std::map<std::string, std::vector<std::string>, std::less<>> values;
    std::vector<std::string> switches;

    std::optional<std::string> value(std::string_view flag) const;
    std::vector<std::string> all(std::string_view flag) const;
    bool has(std::string_view flag) const;
};

// Exit statuses.
constexpr int kOk = 0;
constexpr int kFailed = 1;
constexpr int kUsage = 2;

struct Command {
    std::string_view name;   // "user add"
    std::string_view usage;  // one line: the words after the program's name
    std::vector<std::string_view> valued;
    std::vector<std::string_view> switches;
    std::size_t minPositional = 0;
    std::size_t maxPositional = 0;
    std::function<int(const Arguments&)> run;
};

// Splits `words` by the command's flags; the error is one line for standard error.
std::expected<Arguments, std::string> parseArguments(const Command& command,
                                                     std::span<const std::string> words);

// Prints "veltro-catalogue: TEXT" on standard error.
void failLine(std::string_view text);

}  // namespace veltro::catalogue::tool
