#pragma once

#include <string>
#include <string_view>

namespace veltro {

// Where one running window keeps its lock and socket, and their name: the user's runtime
// folder with a name of the user and the home folder (two windows on one configuration
// file and game folder would overwrite each other's work; test runs with homes of their
// own never meet), else the program's user data folder of that home. A socket path too
// long for the system goes to /tmp under the first kind of name.
struct WindowInstance {
    std::string folder;
    std::string name;
};
WindowInstance windowInstance(unsigned userId, std::string_view home, std::string_view runtimeDir,
                              std::string_view dataFolder);

}  // namespace veltro
