#include "util/color_title.h"

#include <fmt/format.h>

#include "base/unicode_text.h"

namespace veltro {
namespace {

void replaceAll(std::string& s, std::string_view from, std::string_view to) {
    for (std::size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
        s.replace(at, from.size(), to);
}

bool isHex(std::string_view s) {
    return s.find_first_not_of("0123456789abcdefABCDEF") == std::string_view::npos;
}

// "#" + two alpha digits + six colour digits, then the text.
constexpr std::size_t kColourPieceMin = 9;

}  // namespace

std::string colorTitle(std::string_view title) {
    std::string s = unicode::toLower(unicode::trimSpace(title));
    replaceAll(s, "|c", "(#");
    replaceAll(s, "|r", ")");
    std::erase(s, '<');
    std::erase(s, '>');

    std::string out;
    out.reserve(s.size() + 32);
    std::size_t start = 0;
    while (start <= s.size()) {
        const std::size_t cut = s.find_first_of("()", start);
        const std::size_t end = cut == std::string::npos ? s.size() : cut;
        const std::string_view piece(s.data() + start, end - start);
        // The colour goes into an attribute: only hex digits may stand there, so a
        // malformed code cannot add markup; such a piece stays plain text.
        if (piece.size() >= kColourPieceMin && piece.front() == '#' && isHex(piece.substr(3, 6))) {
            out += fmt::format("<span style=\"color:#{};\">{}</span>", piece.substr(3, 6),
                               piece.substr(kColourPieceMin));
        } else {
            out += piece;
        }
        if (cut == std::string::npos) break;
        start = cut + 1;
    }
    return out;
}

}  // namespace veltro
