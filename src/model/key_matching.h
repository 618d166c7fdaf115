#pragma once

#include <string_view>

#include "base/unicode_text.h"

namespace veltro {

// Finds the field that a JSON object key names: a field whose key is equal first, else
// one whose key is equal under Unicode simple case folding. `fields(visit)` calls
// visit(fieldKey, field) for every field; the field found goes to apply(field).
// Returns false when no field matches.
template <typename Fields, typename Apply>
bool applyToMatchingField(std::string_view key, Fields&& fields, Apply&& apply) {
    bool found = false;
    fields([&](std::string_view fieldKey, auto& field) {
        if (!found && fieldKey == key) {
            found = true;
            apply(field);
        }
    });
    if (found) return true;
    const std::string folded = unicode::caseFold(key);
    fields([&](std::string_view fieldKey, auto& field) {
        if (!found && unicode::caseFold(fieldKey) == folded) {
            found = true;
            apply(field);
        }
    });
    return found;
}

}  // namespace veltro
