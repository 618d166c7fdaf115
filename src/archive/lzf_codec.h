#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <vector>

#include "base/error.h"

// LZF as liblzf writes it, without any header.
namespace veltro::archive {

// The LZF form of `bytes` (empty for empty input).
std::vector<std::uint8_t> lzfCompress(std::span<const std::uint8_t> bytes);
// Expands `stored` to exactly `expandedSize` bytes; anything else is an error.
std::expected<std::vector<std::uint8_t>, Error> lzfExpand(std::span<const std::uint8_t> stored,
                                                          std::uint32_t expandedSize);

}  // namespace veltro::archive
