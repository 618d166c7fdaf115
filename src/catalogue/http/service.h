#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "catalogue/accounts/accounts.h"
#include "catalogue/files/files.h"
#include "catalogue/front/client_address.h"
#include "catalogue/http/addon_lists.h"
#include "catalogue/http/faults.h"
#include "catalogue/http/metrics.h"
#include "catalogue/http/store_pool.h"
#include "catalogue/http/token_cache.h"
#include "catalogue/links/link_signer.h"
#include "catalogue/s3/downloads.h"

namespace veltro::catalogue {

// Everything a running `serve` answers from; the routes share it across request threads.
struct Service {
    Service(StorePool& storePool, std::unique_ptr<Files> fileStore, Accounts accountRules,
            LinkSigner linkSigner, std::string publicUrl, Clock serviceClock)
        : stores(storePool),
          ownedFiles(std::move(fileStore)),
          files(*ownedFiles),
          accounts(std::move(accountRules)),
          signer(std::move(linkSigner)),
          base(std::move(publicUrl)),
          clock(std::move(serviceClock)) {}

    StorePool& stores;
    std::unique_ptr<Files> ownedFiles;
    const Files& files;
    Accounts accounts;
    LinkSigner signer;
    std::string base;  // the public URL the links are made from, ending with "/"
    Clock clock;
    Metrics metrics;
    // The lists' copy of the categories and add-ons.
    AddonListCache addonLists;
    // The signed links' tokens found valid in the last second.
    TokenCache tokens;
    // --downloads: a store with direct addresses may redirect the player to them.
    Downloads downloads = Downloads::Stream;
    // --trusted-proxy: the front whose X-Forwarded-For names the player; empty for none.
    std::string trustedProxy;
    // Only with --test-faults: the faults the tests ask the routes to show.
    std::unique_ptr<FaultTable> faults;

    std::optional<Fault> fault(std::string_view key) const {
        return faults ? faults->find(key) : std::nullopt;
    }
    std::int64_t nowSeconds() const { return clock() / 1000; }
    // The player's address: the peer's, or the one the trusted front saw.
    std::string clientOf(std::string_view peer, std::string_view forwardedFor) const {
        return trustedProxy.empty() ? std::string(peer)
                                    : clientAddress(peer, trustedProxy, forwardedFor);
    }
};

}  // namespace veltro::catalogue
