#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <string>
#include <vector>

#include "base/error.h"

namespace veltro::catalogue {

// A .toc file directly inside one of the archive's top folders.
struct TocEntry {
    std::string fileName;
    std::string text;
};

// What an accepted archive holds: its top folders, each with its .toc files.
struct ArchiveContents {
    std::map<std::string, std::vector<TocEntry>> topFolders;
};

// Reads the whole archive and refuses it, with one line naming the reason, unless it is a ZIP
// the client's extraction accepts (no absolute or ".." entry, no links, no encryption, every
// CRC right, the declared sizes together at most `limitBytes`), holds no file at its top level,
// and each top folder has a .toc of its own.
std::expected<ArchiveContents, Error> checkAddonArchive(const std::string& path,
                                                        std::uint64_t limitBytes);

}  // namespace veltro::catalogue
