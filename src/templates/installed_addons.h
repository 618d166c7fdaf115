#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

#include "util/toc_info.h"

namespace veltro::templates {

// What the catalogue rows need to know of the installed list: per add-on name, without
// regard to letter case, the highest catalogue version stamped into an installed copy.
// Built once per rendering, so the installed list can be released before the rows are
// written.
class InstalledAddons {
  public:
    InstalledAddons() = default;
    explicit InstalledAddons(std::span<const TocInfo> installed);

    // Some installed entry has this name and a stamped version of at least this one.
    bool has(std::string_view name, std::int64_t version) const;

  private:
    std::unordered_map<std::string, std::int64_t> m_bestVersion;  // by case-folded name
};

}  // namespace veltro::templates
