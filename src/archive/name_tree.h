#pragma once

#include <expected>
#include <span>
#include <string>
#include <vector>

#include "archive/archive_format.h"
#include "base/error.h"

namespace veltro::archive {

// Builds the ternary search tree over `names`, numbering them from 1 in the given order.
// Nodes are appended as they are created, so the same names in the same order always give the
// same nodes. Fails for an empty name, a name holding code unit 0, a repeated name, or more
// nodes or items than 16-bit links can address.
std::expected<std::vector<TreeNode>, Error> buildNameTree(std::span<const std::u16string> names);

}  // namespace veltro::archive
