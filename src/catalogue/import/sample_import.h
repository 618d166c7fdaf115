#pragma once

#include <expected>
#include <filesystem>

#include "base/error.h"
#include "catalogue/files/files.h"
#include "catalogue/store/store.h"

namespace veltro::catalogue {

struct ImportCounts {
    int categories = 0;
    int addons = 0;
    int adverts = 0;
    int accounts = 0;
    int pages = 0;
};

// Loads a data folder of the sample format (categories.json, addons.json with each add-on's
// folder below addons/ or a ready NAME.zip beside it, advertisements.json, update.json,
// users.json, covers/*.png, pages/*.html) into the store, in one transaction after the files
// are stored. Accounts keep their stored digests; their first login re-hashes them.
std::expected<ImportCounts, Error> importSamples(Store& store, const Files& files,
                                                 const std::filesystem::path& folder);

}  // namespace veltro::catalogue
