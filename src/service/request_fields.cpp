/*
 * Turns a text or the installed list into a field value, or into no value when there is nothing to
 * send.
 */
#include "service/request_fields.h"

#include "base/unicode_text.h"

namespace veltro {

std::optional<std::string> trimmedRequestField(std::string_view text) {
    const std::string_view trimmed = unicode::trimSpace(text);
    if (trimmed.empty()) return std::nullopt;
    return std::string(trimmed);
}

std::optional<std::string> checkListNames(std::span<const TocInfo> installed) {
    if (installed.empty()) return std::nullopt;
    std::string names;
    for (const TocInfo& info : installed) {
        // Empty names marks the first entry; Foo 3 and Bar 12 give "Foo-3,Bar-12".
        if (!names.empty()) names += ',';
        names += info.Name;
        names += '-';
        names += std::to_string(info.Ferrule_Version);
    }
    return names;
}

}  // namespace veltro
