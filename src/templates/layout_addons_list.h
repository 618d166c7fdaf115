#pragma once

#include <iosfwd>
#include <span>
#include <string>

#include "util/toc_info.h"

namespace veltro::templates {

// The items of the installed list (#addon_list), one li per record in list order; the
// view hands an item's position back as the record's index.
std::string AddonList(std::span<const TocInfo> list);
// The same text appended to out.
void WriteAddonList(std::string& out, std::span<const TocInfo> list);
// The same text written to a stream, item by item.
void StreamAddonList(std::ostream& out, std::span<const TocInfo> list);

// One item of the list.
void StreamAddonListItem(std::ostream& out, const TocInfo& info);
void WriteAddonListItem(std::string& out, const TocInfo& info);

// The item's title as HTML: Title_zhCN, else Title, else Name. A colour-converted title
// is markup and goes in as it is; any other text is escaped.
std::string addonTitleHtml(const TocInfo& info);

}  // namespace veltro::templates
