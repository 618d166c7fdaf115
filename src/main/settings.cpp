#include "main/settings.h"

#include <cstdlib>

#include "util/clean_path.h"

namespace veltro {
namespace {

std::string fromEnvironment(const char* name, const char* fallback) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? value : fallback;
}

}  // namespace

std::string groupUrl() { return fromEnvironment("VELTRO_GROUP_URL", VELTRO_DEFAULT_GROUP_URL); }

std::string openCommand() {
    return fromEnvironment("VELTRO_OPEN_COMMAND", VELTRO_DEFAULT_OPEN_COMMAND);
}

std::string gameCommand() { return fromEnvironment("VELTRO_GAME_COMMAND", "wine"); }

std::string downloadFolder() {
    return joinPath(fromEnvironment("TMPDIR", "/tmp"), "veltro-download");
}

}  // namespace veltro
