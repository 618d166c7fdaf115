/*
 * Pins the category menu: top-level entries in list order, each with a popup if it has children.
 * The flat list is linked by parent ids, and the exact-text table covers children, hidden entries
 * and orphans. The append and stream forms must give the same text as the string form.
 */
#include "templates/layout_category_list.h"

#include <sstream>
#include <vector>

#include <gtest/gtest.h>

namespace veltro::templates {
namespace {

// Both texts are needed because the menu uses different ones: appName labels a top-level entry,
// name labels a child in the popup.
Category category(std::int64_t id, std::int64_t parent, std::string appName, std::string name) {
    Category c;
    c.Id = id;
    c.Parent = parent;
    c.AppName = std::move(appName);
    c.Name = std::move(name);
    return c;
}

TEST(CategoryList, ExactText) {
    struct Case {
        const char* name;
        std::vector<Category> categories;
        const char* html;
    };
    // Parent 0 marks the top level. A leaf repeats its id on the title, while an entry with
    // children leaves the title id empty and puts ids on the menu items. Children are matched by
    // id wherever they stand: 9 comes before its parent 2 and still lands in its popup. An empty
    // appName drops category 4 together with its child 5, and a parent id of 99 that is not in the
    // list drops the orphan.
    const Case cases[] = {
        {"no categories", {}, ""},
        {"leaf category keeps its id on the title",
         {category(3, 0, "任务", "quests")},
         "\n<div class='item' data-id='3'>\n"
         "    <div class='title' data-id='3'>\n        任务\n    </div>\n"
         "</div>\n"},
        {"parent gets an empty title id and a popup of its children",
         {category(1, 0, "界面", "ui"), category(7, 1, "", "头像"), category(8, 1, "x", "B&<b>")},
         "\n<div class='item' data-id='1'>\n"
         "    <div class='title' data-id=''>\n        界面\n    </div>\n"
         "    <popup class='menu'>\n"
         "        <div class='menu-item' data-id='7'>头像</div>\n"
         "        <div class='menu-item' data-id='8'>B&amp;&lt;b&gt;</div>\n"
         "    </popup>\n"
         "</div>\n"},
        {"child listed before its parent still belongs to it",
         {category(9, 2, "", "c"), category(2, 0, "P", "")},
         "\n<div class='item' data-id='2'>\n"
         "    <div class='title' data-id=''>\n        P\n    </div>\n"
         "    <popup class='menu'>\n"
         "        <div class='menu-item' data-id='9'>c</div>\n"
         "    </popup>\n"
         "</div>\n"},
        {"empty appName hides the category and its children",
         {category(4, 0, "", "hidden"), category(5, 4, "child", "child")},
         ""},
        {"orphan never shown", {category(6, 99, "orphan", "orphan")}, ""},
        {"appName escaped",
         {category(10, 0, "a'b\"c", "")},
         "\n<div class='item' data-id='10'>\n"
         "    <div class='title' data-id='10'>\n        a&#39;b&quot;c\n    </div>\n"
         "</div>\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CategoryList(c.categories), c.html);
    }
}

TEST(CategoryList, TopLevelInListOrder) {
    // Id 2 is listed before id 1, so sorting by id or by label would fail the check.
    const std::vector<Category> categories = {category(2, 0, "B", ""), category(1, 0, "A", "")};
    const std::string html = CategoryList(categories);
    EXPECT_LT(html.find("data-id='2'"), html.find("data-id='1'"));
}

TEST(CategoryList, WriteAndStreamGiveTheSameText) {
    // One entry with a child and one without, so that both shapes go through all three forms.
    const std::vector<Category> categories = {category(1, 0, "A", ""), category(2, 1, "", "b"),
                                              category(3, 0, "C", "")};
    const std::string expected = CategoryList(categories);
    // The text already there must stay in front, because WriteCategoryList appends.
    std::string written = "<fixed/>";
    WriteCategoryList(written, categories);
    EXPECT_EQ(written, "<fixed/>" + expected);
    std::ostringstream streamed;
    StreamCategoryList(streamed, categories);
    EXPECT_EQ(streamed.str(), expected);
}

}  // namespace
}  // namespace veltro::templates
