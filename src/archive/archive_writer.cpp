/*
 * Builds an archive in two passes. The first converts the names, builds the tree, compresses where
 * asked and adds up the sizes; the second writes the tree, the table and the data from those same
 * results. An item's place in the list gives its number, so all three must follow the input order.
 * Any failure returns before the first output byte is written.
 */
#include "archive/archive_writer.h"

#include <limits>

#include "archive/archive_error.h"
#include "archive/archive_format.h"
#include "archive/byte_order.h"
#include "archive/lzf_codec.h"
#include "archive/name_tree.h"
#include "archive/utf16_name.h"

namespace veltro::archive {

using detail::append16;
using detail::append32;

std::expected<std::vector<std::uint8_t>, Error> writeArchive(std::span<const ArchiveItem> items) {
    std::vector<std::u16string> names;
    names.reserve(items.size());
    for (const ArchiveItem& item : items) {
        auto name = toUtf16(item.name);
        if (!name) {
            return std::unexpected(
                archiveError("the item name \"" + item.name + "\" is not UTF-8"));
        }
        names.push_back(std::move(*name));
    }
    const auto tree = buildNameTree(names);
    if (!tree) return std::unexpected(tree.error());

    // A non-zero expandedSize is also the switch that picks `compressed` over the item's own
    // bytes, so an unchanged item is not copied here.
    struct Stored {
        std::vector<std::uint8_t> compressed;  // empty when the item is stored unchanged
        std::uint32_t expandedSize = 0;
    };
    std::vector<Stored> stored(items.size());
    // Offsets count from the start of the archive: magic, node count, nodes, item count, table. A
    // single item "a" needs two nodes of 8 bytes and one entry of 12, so its data starts at 4 + 4
    // + 16 + 4 + 12 = 40. The two size constants must match what the loops below append.
    std::uint64_t offset = 4 + 4 + kNodeSize * tree->size() + 4 + kEntrySize * items.size();
    const std::uint64_t dataStart = offset;
    for (std::size_t k = 0; k < items.size(); ++k) {
        const ArchiveItem& item = items[k];
        if (item.storage == Storage::Compressed && !item.bytes.empty()) {
            stored[k].compressed = lzfCompress(item.bytes);
            stored[k].expandedSize = static_cast<std::uint32_t>(item.bytes.size());
        }
        offset += stored[k].expandedSize ? stored[k].compressed.size() : item.bytes.size();
        // The table holds 32-bit offsets and sizes, so the 64-bit total is checked before the
        // casts below narrow it.
        if (item.bytes.size() > std::numeric_limits<std::uint32_t>::max() ||
            offset > std::numeric_limits<std::uint32_t>::max()) {
            return std::unexpected(archiveError("the items pass 4 GiB"));
        }
    }

    std::vector<std::uint8_t> out;
    out.reserve(offset);
    out.insert(out.end(), std::begin(kMagic), std::end(kMagic));
    append32(out, static_cast<std::uint32_t>(tree->size()));
    for (const TreeNode& n : *tree) {
        append16(out, n.character);
        append16(out, n.lower);
        append16(out, n.equal);
        append16(out, n.higher);
    }
    append32(out, static_cast<std::uint32_t>(items.size()));
    std::uint64_t at = dataStart;
    for (std::size_t k = 0; k < items.size(); ++k) {
        const std::size_t size =
            stored[k].expandedSize ? stored[k].compressed.size() : items[k].bytes.size();
        append32(out, static_cast<std::uint32_t>(at));
        append32(out, static_cast<std::uint32_t>(size));
        append32(out, stored[k].expandedSize);
        at += size;
    }
    for (std::size_t k = 0; k < items.size(); ++k) {
        const auto& bytes = stored[k].expandedSize ? stored[k].compressed : items[k].bytes;
        out.insert(out.end(), bytes.begin(), bytes.end());
    }
    return out;
}

}  // namespace veltro::archive
