#pragma once

#include <expected>
#include <map>
#include <string>

#include "base/error.h"
#include "catalogue_data.h"

namespace veltro::catalogue {

// The ZIP archive of every add-on, built in memory at start from its folder below addons/:
// entries "<name>/..." in byte order of their paths. Keyed by the archive's file name.
using Archives = std::map<std::string, std::string>;

std::string archiveFileName(const Addon& addon);
std::expected<Archives, Error> buildArchives(const CatalogueData& data);

}  // namespace veltro::catalogue
