/*
 * Works out the user data paths from environment variables on each call; an empty string stands
 * for "no folder known" and is handed on from one function to the next.
 */
#include "addons/user_data_folder.h"

#include <cstdlib>
#include <string_view>

#include "util/clean_path.h"

namespace veltro {
namespace {

// An unset variable and an empty one give the same answer, so callers need only one test.
std::string_view environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? std::string_view(value) : std::string_view();
}

}  // namespace

std::string userDataFolder() {
#ifdef __APPLE__
    const std::string_view home = environment("HOME");
    if (home.empty()) return {};
    return joinPath(home, "Library/Application Support/Veltro");
#else
    // A relative XDG_DATA_HOME is invalid and ignored, as the base directory rules say.
    const std::string_view data = environment("XDG_DATA_HOME");
    if (!data.empty() && data.front() == '/') return joinPath(data, "veltro");
    const std::string_view home = environment("HOME");
    if (home.empty()) return {};
    return joinPath(home, ".local/share/veltro");
#endif
}

std::string snapshotsFolder() {
    const std::string data = userDataFolder();
    // Joining onto an empty folder would give a path unrelated to the user data.
    return data.empty() ? std::string() : joinPath(data, "snapshots");
}

}  // namespace veltro
