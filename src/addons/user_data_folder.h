#pragma once

#include <string>

namespace veltro {

// The folder of the program's own user data, outside the game folder:
// $XDG_DATA_HOME/veltro (an absolute XDG_DATA_HOME only), else ~/.local/share/veltro;
// ~/Library/Application Support/Veltro on macOS. Empty when no home folder is known.
std::string userDataFolder();

// Where saved-settings snapshots are kept: the user data folder's "snapshots".
std::string snapshotsFolder();

}  // namespace veltro
