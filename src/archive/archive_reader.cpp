/*
 * Reads items out of a resource archive held in memory, without copying it: the reader keeps a
 * view, so the bytes must outlive it. Opening checks that both tables fit, which lets later calls
 * index them directly. A name is turned into an item number through the search tree, the number
 * into a table row, and the row into bytes that are copied or expanded. Links, item numbers and
 * data ranges are not checked on opening but when they are used.
 */
#include "archive/archive_reader.h"

#include <algorithm>
#include <cstring>

#include "archive/archive_error.h"
#include "archive/byte_order.h"
#include "archive/lzf_codec.h"
#include "archive/utf16_name.h"

namespace veltro::archive {
namespace {

using detail::read16;
using detail::read32;

// The 4 magic bytes and the 4-byte node count come first.
constexpr std::size_t kNodesOffset = 8;

// With 3 nodes the item count sits at 8 + 8 * 3 = 32, and the item table starts 4 bytes later.
std::size_t itemCountOffset(std::uint32_t nodeCount) {
    return kNodesOffset + kNodeSize * std::size_t{nodeCount};
}

}  // namespace

std::expected<ArchiveReader, Error> ArchiveReader::open(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < kNodesOffset || std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0) {
        return std::unexpected(archiveError("not a resource archive (no \"SAr\" magic)"));
    }
    const std::uint32_t nodeCount = read32(bytes.data() + 4);
    // Sizes are compared in 64 bits so that a huge count cannot wrap around.
    const std::uint64_t countAt = itemCountOffset(nodeCount);
    // Has to pass before the item count is read, as that count lies right behind the nodes.
    if (countAt + 4 > bytes.size()) return std::unexpected(archiveError("node table is truncated"));
    const std::uint32_t itemCount = read32(bytes.data() + countAt);
    if (countAt + 4 + std::uint64_t{kEntrySize} * itemCount > bytes.size()) {
        return std::unexpected(archiveError("item table is truncated"));
    }
    return ArchiveReader(bytes, nodeCount, itemCount);
}

// Does no range check: callers must make sure that index is below m_nodeCount.
TreeNode ArchiveReader::node(std::uint32_t index) const {
    const std::uint8_t* p = m_bytes.data() + kNodesOffset + kNodeSize * std::size_t{index};
    return TreeNode{read16(p), read16(p + 2), read16(p + 4), read16(p + 6)};
}

std::optional<std::uint16_t> ArchiveReader::find(std::u16string_view name) const {
    // A zero unit marks the end of a name in the tree, so a name containing one would match a
    // shorter name.
    if (name.find(u'\0') != std::u16string_view::npos) return std::nullopt;
    std::uint32_t index = 0;
    std::size_t i = 0;
    // A path through a sound tree meets each node at most once; a hostile one may loop.
    for (std::uint32_t steps = 0; steps < m_nodeCount && index < m_nodeCount; ++steps) {
        const TreeNode n = node(index);
        // Past the last unit the search goes on with 0, which leads to the node that ends the
        // name. For "a", a root 'a' with equal link 1 leads to node 1; if that has character 0 and
        // equal 5, the answer is item 5.
        const char16_t unit = i < name.size() ? name[i] : char16_t{0};
        std::uint16_t next = 0;
        if (unit < n.character) {
            next = n.lower;
        } else if (unit > n.character) {
            next = n.higher;
        } else if (unit == 0) {
            if (n.equal == 0 || n.equal > m_itemCount) return std::nullopt;
            return n.equal;
        } else {
            next = n.equal;
            // Only an equal link uses up a unit of the name; lower and higher links try the same
            // unit against another node.
            ++i;
        }
        if (next == kNoLink) return std::nullopt;
        index = next;
    }
    return std::nullopt;
}

std::optional<std::uint16_t> ArchiveReader::find(std::string_view utf8Name) const {
    const auto name = toUtf16(utf8Name);
    if (!name) return std::nullopt;
    return find(*name);
}

std::expected<ItemEntry, Error> ArchiveReader::entry(std::uint16_t number) const {
    if (number == 0 || number > m_itemCount) {
        return std::unexpected(archiveError("no item number " + std::to_string(number)));
    }
    // Numbers count from 1, hence the minus one: with 3 nodes, item 2 has its row at 32 + 4 + 12 =
    // 48.
    const std::uint8_t* p =
        m_bytes.data() + itemCountOffset(m_nodeCount) + 4 + kEntrySize * (number - 1u);
    const ItemEntry e{read32(p), read32(p + 4), read32(p + 8)};
    // The sum is taken in 64 bits, since two 32-bit values could wrap to a small number and pass.
    if (std::uint64_t{e.offset} + e.storedSize > m_bytes.size()) {
        return std::unexpected(
            archiveError("item " + std::to_string(number) + " lies past the archive's end"));
    }
    return e;
}

std::expected<std::vector<std::uint8_t>, Error> ArchiveReader::read(std::uint16_t number) const {
    const auto e = entry(number);
    if (!e) return std::unexpected(e.error());
    // entry() has already checked this range against the archive's size, so subspan stays within
    // bounds.
    const auto stored = m_bytes.subspan(e->offset, e->storedSize);
    if (!e->compressed()) return std::vector<std::uint8_t>(stored.begin(), stored.end());
    return lzfExpand(stored, e->expandedSize);
}

std::expected<std::vector<std::uint8_t>, Error> ArchiveReader::read(
    std::string_view utf8Name) const {
    const auto number = find(utf8Name);
    if (!number) return std::unexpected(archiveError("no item \"" + std::string(utf8Name) + "\""));
    return read(*number);
}

std::expected<std::vector<NamedItem>, Error> ArchiveReader::items() const {
    std::vector<NamedItem> found;
    if (m_nodeCount == 0) return found;
    // Depth-first over the tree; `prefix` holds the code units of the equal links taken.
    struct Step {
        std::uint32_t index;
        std::size_t depth;
    };
    // An explicit stack instead of recursion, so a deep tree taken from the file cannot exhaust
    // the call stack.
    std::vector<Step> pending{{0, 0}};
    std::vector<bool> seen(m_nodeCount, false);
    std::u16string prefix;
    while (!pending.empty()) {
        const Step step = pending.back();
        pending.pop_back();
        if (step.index >= m_nodeCount)
            return std::unexpected(archiveError("a tree link leads nowhere"));
        // In a sound tree one link at most leads to a node, so a second visit is an error even
        // when two branches merely share it. This also bounds the loop to one visit per node.
        if (seen[step.index]) return std::unexpected(archiveError("the name tree has a cycle"));
        seen[step.index] = true;
        // Drops the units added by branches finished since this step was pushed. Steps above it on
        // the stack are at least as deep, so its first `depth` units are still intact.
        prefix.resize(step.depth);
        const TreeNode n = node(step.index);
        if (n.lower != kNoLink) pending.push_back({n.lower, step.depth});
        if (n.higher != kNoLink) pending.push_back({n.higher, step.depth});
        if (n.character == 0) {
            const auto e = entry(n.equal);
            if (!e) return std::unexpected(e.error());
            found.push_back(NamedItem{toUtf8(prefix), n.equal, *e});
        } else if (n.equal != kNoLink) {
            prefix.push_back(static_cast<char16_t>(n.character));
            // Pushed last and so taken next, while the prefix still ends in this node's character.
            pending.push_back({n.equal, step.depth + 1});
        }
    }
    // The walk finds items in tree order; callers get them by item number.
    std::ranges::sort(found, {}, &NamedItem::number);
    return found;
}

}  // namespace veltro::archive
