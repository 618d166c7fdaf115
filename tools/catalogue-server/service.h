#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "accounts.h"
#include "archives.h"
#include "base/error.h"
#include "catalogue_data.h"
#include "faults.h"
#include "link_signer.h"

namespace veltro::catalogue {

// Everything one running catalogue serves: the loaded data, the archives built from it,
// the signer, the logins and the faults in force.
struct Service {
    Service(CatalogueData loadedData, Archives builtArchives, std::string signKey,
            std::int64_t linkTtlSeconds);

    CatalogueData data;
    Archives archives;
    LinkSigner signer;
    Accounts accounts;
    FaultTable faults;
    // Seconds since the epoch; a test seam for link expiry.
    std::function<std::int64_t()> now;
};

struct ServiceOptions {
    std::filesystem::path dataFolder;
    std::string signKey;  // empty: a random key for this process
    std::int64_t linkTtlSeconds = 600;
};

// Loads the data folder and builds the archives.
std::expected<std::unique_ptr<Service>, Error> openService(const ServiceOptions& options);

}  // namespace veltro::catalogue
