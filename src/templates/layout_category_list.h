#pragma once

#include <iosfwd>
#include <span>
#include <string>

#include "model/catalogue_records.h"

namespace veltro::templates {

// The category bar's items, appended after its fixed items: one per top-level category
// (Parent 0) with a non-empty AppName, in list order. A category with children gets an
// empty data-id on its title and a popup menu of its children instead.
std::string CategoryList(std::span<const Category> categories);
// The same text appended to out / written to a stream.
void WriteCategoryList(std::string& out, std::span<const Category> categories);
void StreamCategoryList(std::ostream& out, std::span<const Category> categories);

}  // namespace veltro::templates
