#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

#include "base/error.h"

namespace veltro::archive {

enum class Storage { Unchanged, Compressed };

struct ArchiveItem {
    std::string name;  // UTF-8, "/" between folder and file, no leading "/"
    std::vector<std::uint8_t> bytes;
    Storage storage = Storage::Unchanged;
};

// The archive of `items`, numbered from 1 in the given order: the name tree, the item table,
// then the items' bytes in number order without gaps. An empty item is always stored unchanged,
// since an expanded size of 0 means "not compressed".
std::expected<std::vector<std::uint8_t>, Error> writeArchive(std::span<const ArchiveItem> items);

}  // namespace veltro::archive
