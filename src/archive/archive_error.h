#pragma once

#include <string>
#include <string_view>

#include "base/error.h"

namespace veltro::archive {

// Faults met while reading or writing an archive all carry one prefix, so the user can tell
// where they came from.
inline Error archiveError(std::string_view what) {
    return Error("resource archive: " + std::string(what));
}

}  // namespace veltro::archive
