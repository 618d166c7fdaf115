#pragma once

#include <cstddef>
#include <cstdint>

// The engine's resource-archive layout. All integers are unsigned little-endian; offsets count
// from the archive's first byte:
//   "SAr\0" | node count N (4) | N name-tree nodes (8 each) | item count M (4)
//   | M item entries (12 each) | item data, in item-number order, without gaps.
namespace veltro::archive {

inline constexpr std::uint8_t kMagic[4] = {'S', 'A', 'r', 0};
inline constexpr std::size_t kNodeSize = 8;
inline constexpr std::size_t kEntrySize = 12;
// A node link that leads nowhere.
inline constexpr std::uint16_t kNoLink = 0xFFFF;

// One node of the ternary search tree over the items' names (UTF-16 code units).
struct TreeNode {
    std::uint16_t character = 0;  // 0 ends a name
    std::uint16_t lower = kNoLink;
    std::uint16_t equal = kNoLink;  // for character 0: the item's number, counted from 1
    std::uint16_t higher = kNoLink;
    bool operator==(const TreeNode&) const = default;
};

// One row of the item table.
struct ItemEntry {
    std::uint32_t offset = 0;        // where the stored bytes begin
    std::uint32_t storedSize = 0;    // how many bytes are stored
    std::uint32_t expandedSize = 0;  // 0: stored unchanged; else LZF expanding to exactly this
    bool compressed() const { return expandedSize != 0; }
    bool operator==(const ItemEntry&) const = default;
};

}  // namespace veltro::archive
