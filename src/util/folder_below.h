#pragma once

#include <sys/types.h>

#include <expected>
#include <span>
#include <string>
#include <string_view>

#include "util/unique_fd.h"

namespace veltro {

// Why a folder or file below a root folder could not be opened.
struct BelowFailure {
    int errnum = 0;    // the system's reason
    std::string link;  // the symbolic link met on the way, relative to the root; else empty
};

// Opens the folder root/elements[0]/.../elements[n-1] from the descriptor of an open root
// folder, one level at a time, never following a symbolic link at any level (the root
// itself is whatever `rootFd` was opened as). A missing level is created 0777 before the
// file-creation mask; the last level, when it already existed, is set to `openUp` through
// its descriptor. No elements: the root itself, set to `openUp`.
// `elements` are plain names: no "", "." or "..".
std::expected<UniqueFd, BelowFailure> openFolderBelow(int rootFd,
                                                      std::span<const std::string_view> elements,
                                                      mode_t openUp);

// Creates or empties the file `name` in the open folder for writing, never through a
// symbolic link; a new file gets 0777 before the mask, an existing one keeps its mode.
// A link found there is named by `name` alone.
std::expected<UniqueFd, BelowFailure> createFileIn(int folderFd, std::string_view name);

}  // namespace veltro
