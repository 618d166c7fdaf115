/*
 * Turns a source kind into its written name and back; the lookup compares against the same names,
 * so both directions agree for the kinds in its list, which a new kind must join by hand.
 */
#include "catalogue/sources/source_kind.h"

namespace veltro::catalogue::sources {

std::string_view sourceKindName(SourceKind kind) {
    switch (kind) {
        case SourceKind::GitHub:
            return "github";
        case SourceKind::WowInterface:
            return "wowinterface";
        case SourceKind::Tukui:
            return "tukui";
    }
    return "";
}

std::optional<SourceKind> sourceKindFromName(std::string_view name) {
    for (const SourceKind kind :
         {SourceKind::GitHub, SourceKind::WowInterface, SourceKind::Tukui}) {
        if (name == sourceKindName(kind)) return kind;
    }
    return std::nullopt;
}

}  // namespace veltro::catalogue::sources
