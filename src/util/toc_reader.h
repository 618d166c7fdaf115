#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "util/toc_info.h"

namespace veltro {

enum class Stamp { No, Yes };

// Reads the metadata lines of a .toc file into a new record. With Stamp::Yes it also
// appends the line "## Ferrule-Version: <version>" and reports that version; the file is
// opened for appending in both modes, so a file the user cannot write fails in both.
std::expected<TocInfo, Error> GetTocInfo(const std::string& tocPath, Stamp stamp,
                                         std::int64_t version);

// The game's colour codes (|cAARRGGBB ... |r) as coloured spans; the title lower-cased.
std::string colorTitle(std::string_view title);

// Reads a decimal integer: an optional sign, one or more ASCII digits, within 64 bits.
std::optional<std::int64_t> parseDecimal(std::string_view text);

}  // namespace veltro
