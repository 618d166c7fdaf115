/*
 * Reduces the installed list to one version per case-folded name; has() folds its argument the
 * same way, or lookups would miss.
 */
#include "templates/installed_addons.h"

#include <algorithm>

#include "base/unicode_text.h"

namespace veltro::templates {

InstalledAddons::InstalledAddons(std::span<const TocInfo> installed) {
    for (const TocInfo& info : installed) {
        const auto [at, inserted] =
            m_bestVersion.try_emplace(unicode::caseFold(info.Name), info.Ferrule_Version);
        // Copies stamped 3 and 5 leave 5: has() accepts 5 and refuses 6.
        if (!inserted) at->second = std::max(at->second, info.Ferrule_Version);
    }
}

bool InstalledAddons::has(std::string_view name, std::int64_t version) const {
    const auto at = m_bestVersion.find(unicode::caseFold(name));
    return at != m_bestVersion.end() && at->second >= version;
}

}  // namespace veltro::templates
