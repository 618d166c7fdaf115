#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>

#include "base/error.h"

namespace veltro::catalogue {

// A ZIP of `folder` whose entries sit below `topName/`, in name order, each entry stamped with
// `mtimeSeconds`, so the bytes depend on the files alone.
std::expected<std::string, Error> zipFolder(const std::filesystem::path& folder,
                                            const std::string& topName, std::int64_t mtimeSeconds);

}  // namespace veltro::catalogue
