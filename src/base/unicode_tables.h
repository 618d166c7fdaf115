/*
 * Declares the mapping tables for lowercase and case folding; lookups binary-search them, so the
 * order of rows matters.
 */
#pragma once

#include <cstddef>
#include <cstdint>

namespace veltro::unicode {

struct CodePointMapping {
    std::uint32_t from;
    std::uint32_t to;
};

// Sorted by `from`.
extern const CodePointMapping kSimpleLowercase[];
extern const std::size_t kSimpleLowercaseSize;
extern const CodePointMapping kSimpleCaseFolding[];
extern const std::size_t kSimpleCaseFoldingSize;

}  // namespace veltro::unicode
