#pragma once

#include <string>
#include <string_view>

namespace veltro {

// Where one running window keeps its lock and socket, and their name: the user's runtime
// folder, else /tmp, with a name of the user and the home folder (two windows on one
// configuration file and game folder would overwrite each other's work; test runs with
// homes of their own never meet). Not in the home itself: a socket there would be a file
// that nothing else can read. A runtime folder too long for a socket's path gives /tmp.
struct WindowInstance {
    std::string folder;
    std::string name;
};
WindowInstance windowInstance(unsigned userId, std::string_view home, std::string_view runtimeDir);

}  // namespace veltro
