#pragma once

#include <cstddef>
#include <span>

// The resource archive built from resources/ at build time (the `veltro_resources` target):
// style sheets, pictures, scripts and the status-bar icon, in the engine's archive format.
namespace veltro {

extern const unsigned char resources[];
extern const std::size_t resourcesSize;

inline std::span<const unsigned char> embeddedResources() { return {resources, resourcesSize}; }

}  // namespace veltro
