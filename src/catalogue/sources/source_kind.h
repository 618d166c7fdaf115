#pragma once

#include <optional>
#include <string_view>

namespace veltro::catalogue::sources {

// Where a source's releases are read from.
enum class SourceKind { GitHub, WowInterface, Tukui };

// The kind's name as a source line and `source list` write it: "github", "wowinterface", "tukui".
std::string_view sourceKindName(SourceKind kind);
// The kind a name stands for (exactly as sourceKindName writes it), if any.
std::optional<SourceKind> sourceKindFromName(std::string_view name);

}  // namespace veltro::catalogue::sources
