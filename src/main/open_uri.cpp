/*
 * Starts the configured opener command as a process of its own for a path or an address. openURI
 * takes any text that is not empty; openWebAddress puts the scheme check in front of it.
 */
#include "main/open_uri.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cstring>
#include <string>
#include <thread>

#include "base/unicode_text.h"
#include "main/settings.h"

extern char** environ;

namespace veltro {

std::expected<void, Error> openURI(std::string_view uri) {
    if (uri.empty()) return std::unexpected(Error("无法打开空的uri"));
    const std::string command = openCommand();
    // argv needs text that ends in a null byte, which a string_view does not promise, so the text
    // is copied.
    const std::string argument(uri);
    char* argv[] = {const_cast<char*>(command.c_str()), const_cast<char*>(argument.c_str()),
                    nullptr};
    pid_t pid = 0;
    const int rc = ::posix_spawnp(&pid, command.c_str(), nullptr, nullptr, argv, environ);
    // posix_spawnp returns the error number rather than setting errno, so rc itself goes to
    // strerror.
    if (rc != 0) return std::unexpected(Error("exec: \"" + command + "\": " + std::strerror(rc)));
    // Reap the opener when it ends, so finished openers leave no zombies behind.
    std::thread([pid] {
        int status = 0;
        ::waitpid(pid, &status, 0);
    }).detach();
    return {};
}

bool isWebAddress(std::string_view uri) {
    const std::string lower = unicode::toLower(uri.substr(0, 8));
    return lower.starts_with("http://") || lower.starts_with("https://");
}

std::expected<void, Error> openWebAddress(std::string_view uri) {
    if (!isWebAddress(uri))
        return std::unexpected(
            Error("not an http or https address, not opened: " + std::string(uri)));
    return openURI(uri);
}

}  // namespace veltro
