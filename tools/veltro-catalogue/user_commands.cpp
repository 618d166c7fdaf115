// user add, password, disable, list.
#include <termios.h>
#include <unistd.h>

#include <iostream>

#include "commands.h"
#include "settings.h"

namespace veltro::catalogue::tool {
namespace {

// Gives nullopt only when the input ends or fails before any character; a bare Enter gives an
// empty string, and a last line without a newline still counts. A trailing carriage return is cut,
// so "abc\r\n" gives "abc".
std::optional<std::string> readLine() {
    std::string line;
    if (!std::getline(std::cin, line) && line.empty()) return std::nullopt;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

// Switches the terminal's echo off for one line and puts the saved modes back before returning,
// also when readLine() gives nullopt.
std::optional<std::string> askQuietly(const char* prompt) {
    termios saved{};
    ::tcgetattr(STDIN_FILENO, &saved);
    // Prompts go to standard error, so standard output holds only the command's result.
    std::cerr << prompt << std::flush;
    termios quiet = saved;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    // Still echoes the newline, so what is printed next starts on a line of its own.
    quiet.c_lflag |= ECHONL;
    (void)::tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
    auto line = readLine();
    (void)::tcsetattr(STDIN_FILENO, TCSANOW, &saved);
    return line;
}

// The first line of standard input; on a terminal asked twice without echo.
std::expected<std::string, std::string> newPassword() {
    // Only tests that the terminal's modes can be read; askQuietly() saves its own copy. Piped
    // input is read once, with no prompt and no repeat.
    termios probe{};
    if (::isatty(STDIN_FILENO) != 1 || ::tcgetattr(STDIN_FILENO, &probe) != 0) {
        auto line = readLine();
        if (!line) return std::unexpected("no password on standard input");
        return *line;
    }
    auto first = askQuietly("password: ");
    auto second = askQuietly("again: ");
    if (!first || !second) return std::unexpected("no password given");
    if (*first != *second) return std::unexpected("the passwords differ");
    return *first;
}

// The error is an exit status, its message already printed, so callers return it as it is.
std::expected<Accounts, int> accountsFor(const Arguments& args) {
    auto cost = hashCost(args);
    if (!cost) {
        failLine(cost.error().text());
        return std::unexpected(kUsage);
    }
    AccountSettings settings;
    settings.cost = *cost;
    return Accounts(settings, systemClock());
}

// Checks the hash cost and opens the store before asking, so nobody types a password that a bad
// flag or database would waste.
int withPassword(const Arguments& args, bool adding) {
    auto accounts = accountsFor(args);
    if (!accounts) return accounts.error();
    auto store = openStore(args);
    if (!store) {
        failLine(store.error().text());
        return kFailed;
    }
    auto password = newPassword();
    if (!password) {
        failLine(password.error());
        return kFailed;
    }
    // Two bare Enters match each other and pass newPassword(), so the empty password is refused
    // here.
    if (password->empty()) {
        failLine("the password is empty");
        return kFailed;
    }
    const std::string& name = args.positional[0];
    auto done = adding ? accounts->addUser(*store, name, *password)
                       : accounts->setPassword(*store, name, *password);
    if (!done) {
        failLine(done.error().text());
        return kFailed;
    }
    std::cout << (adding ? "added " : "changed the password of ") << name << "\n";
    return kOk;
}

// Goes through accountsFor() too, so a bad hash cost ends it before the store is opened.
int disableUser(const Arguments& args) {
    auto accounts = accountsFor(args);
    if (!accounts) return accounts.error();
    auto store = openStore(args);
    if (!store) {
        failLine(store.error().text());
        return kFailed;
    }
    if (auto done = accounts->disable(*store, args.positional[0]); !done) {
        failLine(done.error().text());
        return kFailed;
    }
    std::cout << "disabled " << args.positional[0] << "\n";
    return kOk;
}

int listUsers(const Arguments& args) {
    auto store = openStore(args);
    if (!store) {
        failLine(store.error().text());
        return kFailed;
    }
    auto all = store->accounts();
    if (!all) {
        failLine(all.error().text());
        return kFailed;
    }
    for (const auto& a : *all) {
        // Tab-separated fields; the third appears only when no password hash is stored.
        std::cout << a.name << (a.disabled ? "\tdisabled" : "\tenabled")
                  << (a.passwordHash.empty() ? "\t(imported digest until its first login)" : "")
                  << "\n";
    }
    return kOk;
}

}  // namespace

void addUserCommands(std::vector<Command>& commands) {
    const std::vector<std::string_view> flags{"--database", "--files", "--hash-cost"};
    // The handler takes only the arguments, so lambdas fix whether withPassword() adds or changes.
    commands.push_back({"user add",
                        "user add NAME   (the password from standard input)",
                        flags,
                        {},
                        1,
                        1,
                        [](const Arguments& a) { return withPassword(a, true); }});
    commands.push_back({"user password",
                        "user password NAME   (the password from standard input)",
                        flags,
                        {},
                        1,
                        1,
                        [](const Arguments& a) { return withPassword(a, false); }});
    commands.push_back({"user disable", "user disable NAME", flags, {}, 1, 1, disableUser});
    commands.push_back({"user list", "user list", flags, {}, 0, 0, listUsers});
}

}  // namespace veltro::catalogue::tool
