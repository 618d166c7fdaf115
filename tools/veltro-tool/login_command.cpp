/*
 * Exchanges a user name and password for a login token, saves the name and token in the
 * configuration, and reads the file back to confirm it.
 */
#include <fmt/format.h>

#include <array>
#include <string>

#include "commands.h"
#include "manager.h"
#include "password_prompt.h"
#include "service/login.h"
#include "toc_json.h"

namespace veltro::tool {

int runLogin(Args args) {
    const auto options = parseManagerOptions(args, {});
    if (!options) return optionError(options.error());
    if (options->words.size() != 1) return usage("login");
    const std::string user(options->words[0]);
    // Not const, since the login changes its config.
    Manager manager(*options);
    const auto password = readPassword(fmt::format("password for {}: ", user));
    if (!password) return fail("no password on standard input");

    // The order counts: user name first, then password.
    const std::array<std::string, 2> fields{user, *password};
    const auto token = requestLoginToken(manager.catalogue, fields);
    if (!token) return fail("login failed: " + oneLine(token.error().text()));
    // Name and token are set in one update, so they are saved together.
    manager.config.updateAndSave([&](Config& c) {
        c.UserName = user;
        c.Token = *token;
    });
    // A save that fails is only logged: read the file back to tell the player.
    Config saved;
    readConfigFile(localConfigPath(), saved);
    // Comparing with the new token also catches an older one left in the file.
    if (saved.Token != *token) {
        return fail(fmt::format("logged in, but the token could not be saved in {}",
                                localConfigPath().string()));
    }
    if (options->json) {
        fmt::print("{}\n", dumpJson({{"user", user}, {"loggedIn", true}}));
    } else {
        fmt::print("logged in as {}\n", user);
    }
    return 0;
}

}  // namespace veltro::tool
