#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "base/error.h"
#include "util/toc_info.h"

namespace veltro {

enum class Stamp { No, Yes };

// Reads the metadata lines of a .toc file into a new record. A metadata line is split at its
// first colon, so a value keeps any colons of its own; a byte order mark at the start of
// the file is not part of the first line. With Stamp::Yes it also
// appends the line "## Ferrule-Version: <version>" and reports that version; the file is
// opened for appending in both modes, so a file the user cannot write fails in both.
std::expected<TocInfo, Error> GetTocInfo(const std::string& tocPath, Stamp stamp,
                                         std::int64_t version);

}  // namespace veltro
