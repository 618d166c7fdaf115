/*
 * Grows a ternary search tree by walking it once per name and adding a node wherever the walk
 * meets a missing link. Nodes refer to each other by index in one vector, with the root at 0. A
 * name ends in a node for unit 0, whose `equal` link holds the item number instead of a node
 * index.
 */
#include "archive/name_tree.h"

#include <cstddef>
#include <cstdint>

#include "archive/archive_error.h"
#include "archive/utf16_name.h"

namespace veltro::archive {
namespace {

// 0xFFFF is the "no link" value, so node indices and item numbers stop just below it.
constexpr std::size_t kMaxNodes = kNoLink;
// Numbers start at 1 and share a field with links, so the highest is 65534; 65535 would read as
// "no link".
constexpr std::size_t kMaxItems = kNoLink - 1;

class TreeBuilder {
  public:
    std::expected<void, Error> insert(std::u16string_view name, std::uint16_t number) {
        if (name.empty()) return std::unexpected(archiveError("an item has an empty name"));
        if (name.find(u'\0') != std::u16string_view::npos) {
            return std::unexpected(archiveError("an item name holds a zero character"));
        }
        // Past its end a name yields 0, the terminator. That is why a zero inside a name is
        // refused above.
        auto unitAt = [&](std::size_t i) { return i < name.size() ? name[i] : char16_t{0}; };
        if (m_nodes.empty() && !create(unitAt(0))) return tooMany();

        std::size_t node = 0;
        std::size_t i = 0;
        for (;;) {
            const char16_t unit = unitAt(i);
            const std::uint16_t character = m_nodes[node].character;
            std::uint16_t TreeNode::*link = nullptr;
            if (unit < character) {
                link = &TreeNode::lower;
            } else if (unit > character) {
                link = &TreeNode::higher;
            } else if (unit == 0) {
                // A number already stored here means an earlier item has the same name.
                if (m_nodes[node].equal != kNoLink) {
                    return std::unexpected(
                        archiveError("the item name \"" + toUtf8(name) + "\" repeats"));
                }
                m_nodes[node].equal = number;
                return {};
            } else {
                // Only a match moves on to the next unit; `lower` and `higher` compare the same
                // unit again. After "a", inserting "ab" matches node 0, finds the terminator in
                // node 1, goes `higher` to a new node for "b", then adds its terminator as node 3.
                link = &TreeNode::equal;
                ++i;
            }
            if (m_nodes[node].*link == kNoLink) {
                const auto created = create(unitAt(i));
                if (!created) return tooMany();
                // The link is set by index after create() returns, because its push_back may move
                // the nodes.
                m_nodes[node].*link = *created;
            }
            node = m_nodes[node].*link;
        }
    }

    std::vector<TreeNode> take() { return std::move(m_nodes); }

  private:
    std::optional<std::uint16_t> create(char16_t unit) {
        if (m_nodes.size() >= kMaxNodes) return std::nullopt;
        m_nodes.push_back(TreeNode{.character = unit});
        return static_cast<std::uint16_t>(m_nodes.size() - 1);
    }

    static std::unexpected<Error> tooMany() {
        return std::unexpected(archiveError("the names need more than 65535 tree nodes"));
    }

    std::vector<TreeNode> m_nodes;
};

}  // namespace

std::expected<std::vector<TreeNode>, Error> buildNameTree(std::span<const std::u16string> names) {
    if (names.size() > kMaxItems) {
        return std::unexpected(archiveError("more than 65534 items"));
    }
    TreeBuilder builder;
    for (std::size_t k = 0; k < names.size(); ++k) {
        if (auto inserted = builder.insert(names[k], static_cast<std::uint16_t>(k + 1));
            !inserted) {
            return std::unexpected(inserted.error());
        }
    }
    return builder.take();
}

}  // namespace veltro::archive
