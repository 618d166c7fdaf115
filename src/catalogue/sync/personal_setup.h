#pragma once

#include <cstdint>
#include <expected>
#include <span>

#include "base/error.h"
#include "catalogue/accounts/accounts.h"
#include "catalogue/sources/source_list.h"
#include "catalogue/store/store.h"

namespace veltro::catalogue {

// Adds the sources of a list in one transaction; those already there stay as they are.
// Returns how many were new.
std::expected<int, Error> importSources(Store& store, std::span<const sources::SourceLine> lines,
                                        const Clock& clock);

// A personal catalogue's first start: the built-in categories (those the catalogue lacks)
// and the compiled-in starting list as sources, in one transaction, once per database (a
// setting remembers it, so a player's later changes stay). True when this was the first start.
std::expected<bool, Error> preparePersonalCatalogue(Store& store, const Clock& clock);

}  // namespace veltro::catalogue
