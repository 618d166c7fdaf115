#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "main/app.h"
#include "ui/value.h"

namespace veltro {

// The category bar: the service's categories appended after the two fixed items. A failed
// request is logged and leaves the bar as it is.
std::expected<void, Error> fillCategories(App& app);

// The catalogue pane for one category (list and label). An id that is empty once trimmed
// does nothing; a failed request is logged and renders what was decoded.
void fillAddonsByCatId(App& app, std::string_view id, std::string_view label);
// The catalogue pane for a search; the label shows the trimmed text.
void fillAddonsByKeyword(App& app, std::string_view text);

// Script-callable: start the list on a background task and return at once.
ui::Value onCategoryClick(App& app, const std::vector<ui::Value>& args);
ui::Value onKeywordSearch(App& app, const std::vector<ui::Value>& args);
// Script-callable: opens the row's topic page in the browser.
ui::Value onClickOpenDetail(App& app, const std::vector<ui::Value>& args);

// The topic page of a catalogue add-on: base URL + "topic/<id>-1".
std::string topicPageUrl(std::string_view baseUrl, std::string_view topicId);

}  // namespace veltro
