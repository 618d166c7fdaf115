/*
 * Scans the text line by line and stops at the first Interface value that isClassicEraInterface
 * accepts. Values that are not numbers or lie outside the range are passed over, so a later value
 * or a later Interface line can still decide.
 */
#include "catalogue/sources/classic_toc.h"

#include "catalogue/sources/json_fields.h"
#include "util/decimal.h"

namespace veltro::catalogue::sources {
namespace {

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    // The scan splits at '\n' only, so a file with CRLF line ends leaves a '\r' on each value.
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

bool sameIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) {
            return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
        };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

}  // namespace

bool tocDeclaresClassicEra(std::string_view tocText) {
    // A byte order mark before the first line is no part of it.
    if (tocText.starts_with("\xEF\xBB\xBF")) tocText.remove_prefix(3);
    std::size_t at = 0;
    while (at < tocText.size()) {
        std::size_t end = tocText.find('\n', at);
        if (end == std::string_view::npos) end = tocText.size();
        std::string_view line = tocText.substr(at, end - at);
        // On a last line without '\n' this goes one past the size, which ends the loop.
        at = end + 1;
        if (!line.starts_with("##")) continue;
        line.remove_prefix(2);
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos) continue;
        if (!sameIgnoringCase(trimmed(line.substr(0, colon)), "Interface")) continue;
        std::string_view values = line.substr(colon + 1);
        while (true) {
            const std::size_t comma = values.find(',');
            // Without a comma the count is npos and substr takes the whole rest: "11502, 30400"
            // gives 11502 first, which already answers true.
            const auto number = parseDecimal(trimmed(values.substr(0, comma)));
            if (number && isClassicEraInterface(*number)) return true;
            if (comma == std::string_view::npos) break;
            values.remove_prefix(comma + 1);
        }
    }
    return false;
}

}  // namespace veltro::catalogue::sources
