#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace veltro {

using FormFields = std::vector<std::pair<std::string, std::string>>;

// Percent-encodes for a form: A-Z a-z 0-9 - _ . ~ kept, space as "+", every other byte
// as %XX with upper-case hex.
std::string formEscape(std::string_view text);

// The fields as name=value pairs joined with "&", names in ascending byte order (fields
// with equal names keep their order).
std::string encodeForm(FormFields fields);

}  // namespace veltro
