#pragma once

#include <iosfwd>
#include <span>
#include <string>

#include "model/catalogue_records.h"
#include "templates/installed_addons.h"
#include "util/toc_info.h"

namespace veltro::templates {

// The catalogue rows (#categoryAddons), one per add-on in the order received. A row's
// attributes are the only record of its add-on once rendered: the install operation reads
// them back by the row's index. Its button reads "已安装" when the add-on is installed at
// its catalogue version or later, "下载" otherwise. Dates are local days (the zone is
// re-read from TZ once per call).
std::string OnlineAddonList(const InstalledAddons& installed, std::span<const OnlineAddon> addons);
std::string OnlineAddonList(std::span<const TocInfo> installed,
                            std::span<const OnlineAddon> addons);
// The same text appended to out / written to a stream.
void WriteOnlineAddonList(std::string& out, const InstalledAddons& installed,
                          std::span<const OnlineAddon> addons);
void StreamOnlineAddonList(std::ostream& out, const InstalledAddons& installed,
                           std::span<const OnlineAddon> addons);

}  // namespace veltro::templates
