#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "catalogue/accounts/accounts.h"
#include "catalogue/files/files.h"
#include "catalogue/store/store.h"

namespace veltro::catalogue {

struct AddOptions {
    std::optional<std::string> name;
    std::vector<std::int64_t> categories;  // none: a known add-on keeps its own
    bool recommended = false;
    std::optional<std::string> brief;
    std::optional<std::string> author;
    std::optional<std::string> coverPath;
    std::optional<std::string> pagePath;
    std::uint64_t limitBytes = 512ULL << 20;
};

struct AddResult {
    std::string name;
    std::int64_t version = 0;
    bool unchanged = false;  // the same bytes were there already
};

// Checks the archive, tells its add-on's name, stores the archive (and cover) and records the
// add-on's next version in one transaction.
std::expected<AddResult, Error> addAddonArchive(Store& store, const Files& files,
                                                const std::string& archivePath,
                                                const AddOptions& options, const Clock& clock);

}  // namespace veltro::catalogue
