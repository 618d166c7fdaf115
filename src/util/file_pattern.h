#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace veltro {

// File-name patterns, matched per path element: `*` any run of characters, `?` one
// character, `[...]` a class (`^` negates, ranges with `-`), `\` escapes the next
// character. Names beginning with "." match like any other; matching is case-sensitive.

// Whether `name` (one path element) matches `pattern`; an error for a malformed pattern.
std::expected<bool, Error> matchPattern(std::string_view pattern, std::string_view name);

// The existing paths that match `pattern`, element by element, in byte order of the
// names within each folder. Folders that can't be read are passed over.
std::expected<std::vector<std::string>, Error> expandPattern(std::string_view pattern);

// `text` with every pattern character escaped, so that it matches only itself.
std::string escapePattern(std::string_view text);

}  // namespace veltro
