/*
 * Derives the game folder and its add-ons folder from the path of the game's executable.
 */
#include "addons/game_paths.h"

#include "util/clean_path.h"

namespace veltro {

std::string gameFolderOf(std::string_view exePath) {
    return exePath.empty() ? std::string() : dirName(exePath);
}

std::string addonsDirOf(std::string_view exePath) {
    return joinPath(dirName(exePath), "Interface/AddOns");
}

}  // namespace veltro
