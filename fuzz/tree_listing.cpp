/*
 * Walks a folder tree depth first and records each entry's state in one map, keyed by its path
 * below the root. The walk starts from an empty relative path and calls itself for each folder
 * with the same root and map. The map sorts its keys, so the order in which readdir returns names
 * does not matter. The root itself gets no entry.
 */
#include "tree_listing.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <vector>

namespace veltro::fuzz {
namespace {

// Enough to tell any change of a file the sandbox starts with; larger files are written
// by the code under test and compared by size only.
constexpr std::size_t kContentLimit = 1 << 16;

void listInto(const std::string& root, const std::string& relative,
              std::map<std::string, PathState>& out) {
    const std::string folder = relative.empty() ? root : root + "/" + relative;
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) return;
    // Names are gathered and the folder closed before any descent, so deep trees do not pile up
    // open descriptors.
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(dir);
    for (const std::string& name : names) {
        const std::string rel = relative.empty() ? name : relative + "/" + name;
        const std::string full = root + "/" + rel;
        struct stat st {};
        // lstat describes a link itself, so a link to a folder is never entered and cannot cause a
        // loop.
        if (::lstat(full.c_str(), &st) != 0) continue;
        PathState state;
        state.type = st.st_mode & S_IFMT;
        state.mode = st.st_mode & 07777;
        if (S_ISREG(st.st_mode)) {
            if (static_cast<std::size_t>(st.st_size) <= kContentLimit) {
                std::ifstream in(full, std::ios::binary);
                state.content.assign(std::istreambuf_iterator<char>(in),
                                     std::istreambuf_iterator<char>());
            } else {
                state.content = "size " + std::to_string(st.st_size);
            }
        } else if (S_ISLNK(st.st_mode)) {
            char target[4096];
            // readlink adds no NUL, so the returned length bounds the target.
            const ssize_t n = ::readlink(full.c_str(), target, sizeof target);
            if (n > 0) state.content.assign(target, static_cast<std::size_t>(n));
        }
        out[rel] = state;
        if (S_ISDIR(st.st_mode)) listInto(root, rel, out);
    }
}

}  // namespace

std::map<std::string, PathState> listTree(const std::filesystem::path& root) {
    std::map<std::string, PathState> out;
    listInto(root.string(), "", out);
    return out;
}

}  // namespace veltro::fuzz
