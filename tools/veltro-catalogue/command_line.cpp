/*
 * Turns the words after a command's name into Arguments, guided by the flag lists in its Command,
 * and offers the lookups the handlers use. Parsing stops at the first unknown option or missing
 * value; the count of positional arguments is checked once all words are read.
 */
#include "command_line.h"

#include <algorithm>
#include <iostream>

namespace veltro::catalogue::tool {

std::optional<std::string> Arguments::value(std::string_view flag) const {
    auto it = values.find(flag);
    if (it == values.end() || it->second.empty()) return std::nullopt;
    return it->second.back();  // the last one given wins
}

// Keeps the order given on the command line; an absent flag gives an empty list.
std::vector<std::string> Arguments::all(std::string_view flag) const {
    auto it = values.find(flag);
    return it == values.end() ? std::vector<std::string>{} : it->second;
}

bool Arguments::has(std::string_view flag) const {
    return std::find(switches.begin(), switches.end(), flag) != switches.end();
}

std::expected<Arguments, std::string> parseArguments(const Command& command,
                                                     std::span<const std::string> words) {
    Arguments out;
    bool flagsOver = false;
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string& word = words[i];
        // After a bare "--" every word is positional, so a name that starts with "--" can still be
        // passed.
        if (flagsOver || !word.starts_with("--") || word == "-") {
            out.positional.push_back(word);
            continue;
        }
        if (word == "--") {
            flagsOver = true;
            continue;
        }
        std::string flag = word;
        std::optional<std::string> inlineValue;
        // Splits at the first "=", so "--brief=a=b" gives the value "a=b".
        if (const auto equals = word.find('='); equals != std::string::npos) {
            flag = word.substr(0, equals);
            inlineValue = word.substr(equals + 1);
        }
        const bool valued =
            std::find(command.valued.begin(), command.valued.end(), flag) != command.valued.end();
        const bool isSwitch = std::find(command.switches.begin(), command.switches.end(), flag) !=
                              command.switches.end();
        if (valued) {
            if (!inlineValue) {
                if (i + 1 >= words.size()) return std::unexpected("missing value after " + flag);
                // The next word is taken as the value even when it starts with "--"; advancing i
                // keeps it from being parsed again.
                inlineValue = words[++i];
            }
            out.values[flag].push_back(*inlineValue);
        } else if (isSwitch && !inlineValue) {
            out.switches.push_back(flag);
        } else {
            return std::unexpected("unknown option " + word);
        }
    }
    if (out.positional.size() < command.minPositional) {
        return std::unexpected("missing argument");
    }
    if (out.positional.size() > command.maxPositional) {
        return std::unexpected("unexpected argument " + out.positional[command.maxPositional]);
    }
    return out;
}

void failLine(std::string_view text) { std::cerr << "veltro-catalogue: " << text << "\n"; }

}  // namespace veltro::catalogue::tool
