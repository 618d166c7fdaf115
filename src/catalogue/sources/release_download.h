#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "base/error.h"
#include "catalogue/sources/source_check.h"
#include "catalogue/sources/source_fetcher.h"

namespace veltro::catalogue::sources {

// Downloads a release's archive into `path` (at most maxBytes: the limit `add` puts on an
// archive) and, when the source named the archive's MD5, checks the bytes against it. A
// mismatch is an error naming both digests; the file is then left for the caller to remove.
std::expected<void, Error> downloadRelease(const NewRelease& release, SourceFetcher& fetcher,
                                           const std::string& path, std::uint64_t maxBytes);

// The MD5 of a file's bytes in lower-case hex.
std::expected<std::string, Error> fileMd5(const std::string& path);

}  // namespace veltro::catalogue::sources
