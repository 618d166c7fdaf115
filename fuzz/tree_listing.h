#pragma once

#include <filesystem>
#include <map>
#include <string>

namespace veltro::fuzz {

// What a listing records of one path: its kind and mode, and a regular file's bytes or a
// link's target.
struct PathState {
    unsigned type = 0;  // the S_IFMT bits
    unsigned mode = 0;  // the permission bits
    std::string content;

    bool operator==(const PathState&) const = default;
};

// Every path below `root` (not following links), by its path relative to `root`.
std::map<std::string, PathState> listTree(const std::filesystem::path& root);

}  // namespace veltro::fuzz
