/*
 * Opens a Service in a fixed order: the data is loaded, the archives are built from it, and both
 * are moved into one heap object; the first error is returned instead.
 */
#include "service.h"

#include <chrono>

namespace veltro::catalogue {

// Members are initialised in the order the struct declares them, so data must stay declared before
// accounts, which reads data.users.
Service::Service(CatalogueData loadedData, Archives builtArchives, std::string signKey,
                 std::int64_t linkTtlSeconds)
    : data(std::move(loadedData)),
      archives(std::move(builtArchives)),
      signer(std::move(signKey), linkTtlSeconds),
      accounts(data.users),
      now([] {
          return std::chrono::duration_cast<std::chrono::seconds>(
                     std::chrono::system_clock::now().time_since_epoch())
              .count();
      }) {}

std::expected<std::unique_ptr<Service>, Error> openService(const ServiceOptions& options) {
    auto data = loadCatalogue(options.dataFolder);
    if (!data) return std::unexpected(data.error());
    auto archives = buildArchives(*data);
    if (!archives) return std::unexpected(archives.error());
    return std::make_unique<Service>(std::move(*data), std::move(*archives), options.signKey,
                                     options.linkTtlSeconds);
}

}  // namespace veltro::catalogue
