// veltro-catalogue: the catalogue service and its operator's commands.
#include <iostream>
#include <string>
#include <vector>

#include "commands.h"

namespace {

using namespace veltro::catalogue::tool;

// Gathers the commands into the one table that drives both the help text and the lookup in main.
// The order here is the order of the help listing. The table has to live as long as main uses it,
// because the chosen command is kept as a pointer into it.
std::vector<Command> allCommands() {
    std::vector<Command> commands;
    addServeCommand(commands);
    addDatabaseCommands(commands);
    addAddonCommands(commands);
    addCategoryCommands(commands);
    addNoticeCommands(commands);
    addUserCommands(commands);
    addImportCommand(commands);
    addSourceCommands(commands);
    addSyncCommand(commands);
    return commands;
}

// Takes the stream as a parameter because the same text is an error on std::cerr when no command
// was typed and a plain answer on std::cout when help was asked for.
void printUsage(std::ostream& out, const std::vector<Command>& commands) {
    out << "usage: veltro-catalogue COMMAND [ARGUMENTS]\n\n"
           "Every command takes --database URL (sqlite:PATH or postgresql://USER@HOST:PORT/DB)\n"
           "and --files URL (file:PATH); also VELTRO_CATALOGUE_DATABASE and "
           "VELTRO_CATALOGUE_FILES.\n\n";
    for (const auto& c : commands) out << "  veltro-catalogue " << c.usage << "\n";
}

}  // namespace

int main(int argc, char** argv) {
    // Skips argv[0], so words[0] is the first word the operator typed.
    const std::vector<std::string> words(argv + 1, argv + argc);
    const auto commands = allCommands();
    if (words.empty()) {
        printUsage(std::cerr, commands);
        return kUsage;
    }
    if (words[0] == "--help" || words[0] == "-h" || words[0] == "help") {
        printUsage(std::cout, commands);
        return kOk;
    }
    // The longest command name that the words start with: "user add" before "user".
    const Command* chosen = nullptr;
    // How many words the best match so far covers; after the loop it also tells where the
    // command's own arguments begin.
    std::size_t used = 0;
    for (const auto& c : commands) {
        std::vector<std::string> nameWords;
        // Splits the name at its spaces, so "source add github" gives three words. At the last
        // word find returns npos, substr takes the rest of the name, and the break ends the loop.
        for (std::size_t start = 0; start <= c.name.size();) {
            const auto space = c.name.find(' ', start);
            nameWords.emplace_back(c.name.substr(start, space - start));
            if (space == std::string_view::npos) break;
            start = space + 1;
        }
        // A name longer than the typed words cannot match, and skipping it keeps std::equal from
        // reading past their end. A name no longer than the best match is skipped too: once
        // "source add github" has matched with 3 words, "source add" with 2 cannot replace it.
        if (nameWords.size() > words.size() || nameWords.size() <= used) continue;
        if (std::equal(nameWords.begin(), nameWords.end(), words.begin())) {
            chosen = &c;
            used = nameWords.size();
        }
    }
    if (!chosen) {
        failLine("unknown command " + words[0] + " (see veltro-catalogue --help)");
        return kUsage;
    }
    const std::vector<std::string> rest(words.begin() + static_cast<std::ptrdiff_t>(used),
                                        words.end());
    // Help is looked for before the arguments are parsed, so "advert set --help" shows its usage
    // although NAME and FILE are absent. A word "-h" counts here even where it would have been a
    // flag's value.
    for (const auto& word : rest) {
        if (word == "--help" || word == "-h") {
            std::cout << "usage: veltro-catalogue " << chosen->usage << "\n";
            return kOk;
        }
    }
    auto args = parseArguments(*chosen, rest);
    if (!args) {
        failLine(args.error() + "; usage: veltro-catalogue " + std::string(chosen->usage));
        return kUsage;
    }
    return chosen->run(*args);
}
