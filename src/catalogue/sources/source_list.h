#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "catalogue/sources/source_kind.h"

namespace veltro::catalogue::sources {

// One source of a list file: `KIND ID [CATEGORY]`.
struct SourceLine {
    SourceKind kind = SourceKind::GitHub;
    std::string id;                        // OWNER/REPO, a WoWInterface file number, a Tukui slug
    std::optional<std::int64_t> category;  // the catalogue's category number, when given
    int line = 0;                          // where it stands in the file, from 1
    bool operator==(const SourceLine&) const = default;
};

// Whether `id` is a well-formed id of `kind`: OWNER/REPO of letters, digits, '-', '_' and '.'
// for GitHub (neither part "." or ".."), a positive decimal number for WoWInterface, a slug
// of those characters for Tukui. The error names what is wrong.
std::expected<void, Error> checkSourceId(SourceKind kind, std::string_view id);

// Reads a list of sources: one a line, words separated by blanks or tabs, '#' starting a
// comment to the end of the line, blank lines ignored, "\r\n" endings accepted. The first
// line that does not read (an unknown kind, a malformed id, a category that is not a positive
// number, a fourth word, a source listed twice) fails the whole list with "line N: reason",
// so an import never takes half a file.
std::expected<std::vector<SourceLine>, Error> parseSourceList(std::string_view text);

}  // namespace veltro::catalogue::sources
