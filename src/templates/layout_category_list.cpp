/*
 * Writes the category bar from a flat list in which each record names its parent. A first pass
 * groups the records by parent, and a second writes the top-level ones with their children as a
 * popup. Both output forms take the same selection from forEachItem and the same markup from
 * appendItem.
 */
#include "templates/layout_category_list.h"

#include <cstdint>
#include <ostream>
#include <unordered_map>
#include <vector>

#include "templates/html_escape.h"

namespace veltro::templates {
namespace {

using ChildrenByParent = std::unordered_map<std::int64_t, std::vector<const Category*>>;

// The map points into the caller's records, so it must not outlive them. Children keep their list
// order under each parent.
ChildrenByParent childrenByParent(std::span<const Category> categories) {
    ChildrenByParent children;
    for (const Category& category : categories) children[category.Parent].push_back(&category);
    return children;
}

void appendItem(std::string& out, const Category& category, const ChildrenByParent& byParent) {
    // A parent gets an entry only when a child is added, so a found entry has at least one child.
    const auto found = byParent.find(category.Id);
    const bool hasChildren = found != byParent.end();

    out += "\n<div class='item' data-id='";
    appendDecimal(out, category.Id);
    out += "'>\n    <div class='title' data-id='";
    if (!hasChildren) appendDecimal(out, category.Id);
    out += "'>\n        ";
    appendEscaped(out, category.AppName);
    out += "\n    </div>";
    if (hasChildren) {
        out += "\n    <popup class='menu'>";
        // Only direct children are written; a child's own children do not appear in the menu.
        for (const Category* child : found->second) {
            out += "\n        <div class='menu-item' data-id='";
            appendDecimal(out, child->Id);
            out += "'>";
            appendEscaped(out, child->Name);
            out += "</div>";
        }
        out += "\n    </popup>";
    }
    out += "\n</div>\n";
}

// The grouping is built once here and stays alive through all the sink calls. A top-level record
// with an empty AppName is passed over, and its children go unwritten with it.
template <typename Sink>
void forEachItem(std::span<const Category> categories, Sink&& sink) {
    const ChildrenByParent byParent = childrenByParent(categories);
    for (const Category& category : categories)
        if (category.Parent == 0 && !category.AppName.empty()) sink(category, byParent);
}

}  // namespace

void WriteCategoryList(std::string& out, std::span<const Category> categories) {
    forEachItem(categories, [&](const Category& category, const ChildrenByParent& byParent) {
        appendItem(out, category, byParent);
    });
}

std::string CategoryList(std::span<const Category> categories) {
    std::string out;
    WriteCategoryList(out, categories);
    return out;
}

void StreamCategoryList(std::ostream& out, std::span<const Category> categories) {
    std::string item;
    forEachItem(categories, [&](const Category& category, const ChildrenByParent& byParent) {
        item.clear();
        appendItem(item, category, byParent);
        out << item;
    });
}

}  // namespace veltro::templates
