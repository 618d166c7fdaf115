#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "archive/archive_format.h"
#include "base/error.h"

namespace veltro::archive {

// An item as the tree names it.
struct NamedItem {
    std::string name;  // UTF-8
    std::uint16_t number = 0;
    ItemEntry entry;
    bool operator==(const NamedItem&) const = default;
};

// Reads a resource archive in place. Every read is checked against the archive's bounds, so a
// truncated or hostile archive gives "not found" or an error, never a read outside it.
// The reader does not own the bytes; they must outlive it.
class ArchiveReader {
  public:
    // Checks the magic and that the node and item tables fit.
    static std::expected<ArchiveReader, Error> open(std::span<const std::uint8_t> bytes);

    std::uint32_t nodeCount() const { return m_nodeCount; }
    std::uint32_t itemCount() const { return m_itemCount; }

    // The item number for a name, compared by UTF-16 code units; nothing when the walk leaves
    // the tree (or the tree is broken).
    std::optional<std::uint16_t> find(std::u16string_view name) const;
    std::optional<std::uint16_t> find(std::string_view utf8Name) const;

    // The table entry of item `number` (from 1), its stored bytes lying inside the archive.
    std::expected<ItemEntry, Error> entry(std::uint16_t number) const;
    // Item `number`'s bytes, expanded when compressed.
    std::expected<std::vector<std::uint8_t>, Error> read(std::uint16_t number) const;
    // The named item's bytes; a missing item is an error naming it.
    std::expected<std::vector<std::uint8_t>, Error> read(std::string_view utf8Name) const;

    // Every name in the tree with its item, in item-number order.
    std::expected<std::vector<NamedItem>, Error> items() const;

  private:
    ArchiveReader(std::span<const std::uint8_t> bytes, std::uint32_t nodeCount,
                  std::uint32_t itemCount)
        : m_bytes(bytes), m_nodeCount(nodeCount), m_itemCount(itemCount) {}

    TreeNode node(std::uint32_t index) const;

    std::span<const std::uint8_t> m_bytes;
    std::uint32_t m_nodeCount = 0;
    std::uint32_t m_itemCount = 0;
};

}  // namespace veltro::archive
