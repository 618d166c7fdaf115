/*
 * Checks how a list of UTF-16 names becomes a search tree stored as one flat vector of nodes. Each
 * name is walked one code unit at a time: a smaller or greater unit follows the lower or higher
 * link, an equal one moves on to the next unit. Links are indexes into the vector, with kNoLink
 * for none. A node with character zero ends a name and carries the item's number, counted from 1,
 * in place of its equal link.
 */
#include "archive/name_tree.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace veltro::archive {
namespace {

// The names of the engine's built-in archive, in its item order.
const std::vector<std::u16string> kBuiltInNames = {
    u"css/plus.css",
    u"css/login.css",
    u"css/main.css",
    u"images/right_pngs.png",
    u"images/00079-150.png",
    u"images/00107-288.png",
    u"images/00071-344.png",
    u"images/00130-288.png",
    u"images/icon-close.png",
    u"images/00106-301.png",
    u"images/00013-902.jpg",
    u"images/bg_rightwrap.jpg",
    u"images/00073-344.png",
    u"images/00012-76.png",
    u"images/00015-560.png",
    u"images/00072-344.png",
    u"images/00010.jpg",
    u"images/00103-216.png",
    u"images/00077-152.png",
    u"images/ic_update_to_new_version.png",
    u"images/icon-maximize.png",
    u"images/00020-902.jpg",
    u"images/00108-288.png",
    u"images/00102-216.png",
    u"images/00076-344.png",
    u"images/ic_unknown_version.png",
    u"images/ic_logo.png",
    u"images/00105-225.png",
    u"images/00074-344.png",
    u"images/icon-restore.png",
    u"images/00075-344.png",
    u"images/icon-minimize.png",
    u"tiscript/plus.tis",
    u"tiscript/notification.tis",
    u"tiscript/util.tis",
    u"tiscript/exec.tis",
    u"icons/logo.ico",
};

// Names with a common start such as "images/" share its nodes, so the tree has far fewer nodes
// than the names have code units.
TEST(NameTree, BuiltInNamesGiveTheEnginesNodeCount) {
    const auto tree = buildNameTree(kBuiltInNames);
    ASSERT_TRUE(tree.has_value()) << tree.error().text();
    EXPECT_EQ(tree->size(), 449u);
    // Node 0 is the first name's first code unit; "css/plus.css" runs down the equal links.
    EXPECT_EQ((*tree)[0].character, u'c');
    EXPECT_EQ((*tree)[1].character, u's');
}

TEST(NameTree, NodesAreAppendedAsTheWalkCreatesThem) {
    // "ab", then "b" (higher of node 0), then "aa" (lower of node 1).
    const std::vector<std::u16string> names = {u"ab", u"b", u"aa"};
    // "b" is greater than node 0, so nodes 3 and 4 are added for it and its end. "aa" passes node
    // 0, is smaller than node 1 and adds nodes 5 and 6.
    const auto tree = buildNameTree(names);
    ASSERT_TRUE(tree.has_value());
    ASSERT_EQ(tree->size(), 7u);
    EXPECT_EQ((*tree)[0], (TreeNode{u'a', kNoLink, 1, 3}));
    EXPECT_EQ((*tree)[1], (TreeNode{u'b', 5, 2, kNoLink}));
    // The 1 here is the item number of "ab", not a link to node 1.
    EXPECT_EQ((*tree)[2], (TreeNode{0, kNoLink, 1, kNoLink}));
    EXPECT_EQ((*tree)[3], (TreeNode{u'b', kNoLink, 4, kNoLink}));
    EXPECT_EQ((*tree)[4], (TreeNode{0, kNoLink, 2, kNoLink}));
    EXPECT_EQ((*tree)[5], (TreeNode{u'a', kNoLink, 6, kNoLink}));
    EXPECT_EQ((*tree)[6], (TreeNode{0, kNoLink, 3, kNoLink}));
}

TEST(NameTree, RefusesNamesItCannotHold) {
    struct Case {
        const char* name;
        std::vector<std::u16string> names;
    };
    // Zero marks the end of a name in the tree, so it cannot also occur inside one. The explicit
    // length 3 keeps the "b" behind the zero, which construction from the pointer alone would cut
    // off.
    const Case cases[] = {
        {"empty name", {u"a", u""}},
        {"repeated name", {u"css/main.css", u"css/login.css", u"css/main.css"}},
        {"zero code unit", {std::u16string(u"a\0b", 3)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(buildNameTree(c.names).has_value());
    }
}

}  // namespace
}  // namespace veltro::archive
