#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "catalogue/accounts/accounts.h"
#include "catalogue/files/file_store.h"
#include "catalogue/http/addon_lists.h"
#include "catalogue/http/faults.h"
#include "catalogue/http/metrics.h"
#include "catalogue/http/store_pool.h"
#include "catalogue/links/link_signer.h"

namespace veltro::catalogue {

// Everything a running `serve` answers from; the routes share it across request threads.
struct Service {
    Service(StorePool& storePool, FileStore fileStore, Accounts accountRules, LinkSigner linkSigner,
            std::string publicUrl, Clock serviceClock)
        : stores(storePool),
          files(std::move(fileStore)),
          accounts(std::move(accountRules)),
          signer(std::move(linkSigner)),
          base(std::move(publicUrl)),
          clock(std::move(serviceClock)) {}

    StorePool& stores;
    FileStore files;
    Accounts accounts;
    LinkSigner signer;
    std::string base;  // the public URL the links are made from, ending with "/"
    Clock clock;
    Metrics metrics;
    // The keyword search's and the names query's copy of the add-ons.
    AddonListCache addonLists;
    // Only with --test-faults: the faults the tests ask the routes to show.
    std::unique_ptr<FaultTable> faults;

    std::optional<Fault> fault(std::string_view key) const {
        return faults ? faults->find(key) : std::nullopt;
    }
    std::int64_t nowSeconds() const { return clock() / 1000; }
};

}  // namespace veltro::catalogue
