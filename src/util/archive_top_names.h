#pragma once

#include <expected>
#include <set>
#include <string>

#include "base/error.h"

namespace veltro {

// The names directly below the destination that extracting the archive may create: the
// first element of each entry's cleaned path. Entries that name the destination itself or
// lead outside it are left out, since extraction writes nothing for them. A file that is
// not a ZIP archive is the reader's error.
std::expected<std::set<std::string>, Error> archiveTopNames(const std::string& archivePath);

}  // namespace veltro
