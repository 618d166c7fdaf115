#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "catalogue/accounts/accounts.h"
#include "catalogue/files/files.h"
#include "catalogue/sources/host_gate.h"
#include "catalogue/sources/source_endpoints.h"
#include "catalogue/sources/source_fetcher.h"
#include "catalogue/store/store.h"

namespace veltro::catalogue {

struct SyncSettings {
    sources::SourceEndpoints endpoints;
    sources::FetchSettings fetch;
    std::uint64_t limitBytes = 512ULL << 20;  // add's limit on an archive
    std::string workFolder;                   // where downloads wait for their check
};

// What one source's try came to.
struct SourceOutcome {
    enum class Kind { Unchanged, Imported, SameBytes, Failed };
    std::string source;  // "github OWNER/REPO"
    Kind kind = Kind::Unchanged;
    std::string addonName;
    std::int64_t version = 0;  // the add-on's version after an import
    std::string text;          // why it failed
};

struct SyncReport {
    std::vector<SourceOutcome> outcomes;
    int count(SourceOutcome::Kind kind) const;
    bool anyFailed() const { return count(SourceOutcome::Kind::Failed) > 0; }
};

// Checks every source once, in the order they were added, with one fetcher (so the lists
// many sources read are asked for once), and imports each new Classic Era release as `add`
// would: downloaded (at most limitBytes), the archive checked as `add` checks one, a release
// picked without the publisher naming its client kept only when one of its .toc files
// declares Classic Era, and a new version recorded when its bytes differ from the add-on's
// current archive. A source that fails keeps its add-on as it is, stores the reason (and
// asks in full next time) and is logged, once; the sync goes on with the next. Never removes
// an add-on. `stop` is asked between sources: true ends the sync early.
// The add-on's category: the source's own, else (for a new add-on) one mapped from the
// source's or the .toc's wording, else the catch-all category (made when missing).
SyncReport syncSources(Store& store, const Files& files, const SyncSettings& settings,
                       sources::HostGate& gate, const Clock& clock,
                       const std::function<bool()>& stop = {});

}  // namespace veltro::catalogue
