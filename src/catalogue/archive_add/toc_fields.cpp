/*
 * Parses the "##" header lines of a .toc text into fields and cleans up two of their value
 * formats. readTocFields keeps values as written; picking an interface number and removing colour
 * codes are separate steps for the caller.
 */
#include "catalogue/archive_add/toc_fields.h"

#include <charconv>

#include "base/unicode_text.h"

namespace veltro::catalogue {
namespace {

// "## Title: X ##" becomes " Title: X "; a line of hashes alone becomes empty.
std::string_view trimHashes(std::string_view s) {
    const std::size_t begin = s.find_first_not_of('#');
    if (begin == std::string_view::npos) return {};
    return s.substr(begin, s.find_last_not_of('#') - begin + 1);
}

}  // namespace

TocFields readTocFields(std::string_view text) {
    TocFields fields;
    // With the byte order mark left in place, the first line would not start with "##" and would
    // be skipped.
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    while (!text.empty()) {
        const auto newline = text.find('\n');
        std::string_view line = text.substr(0, newline);
        text = newline == std::string_view::npos ? std::string_view() : text.substr(newline + 1);
        if (line.ends_with('\r')) line.remove_suffix(1);
        if (line.size() < 2 || !line.starts_with("##")) continue;
        const std::string_view body = unicode::trimSpace(trimHashes(line));
        // The first colon splits the line, so a value may contain colons itself.
        const std::size_t colon = body.find(':');
        if (colon == std::string_view::npos) continue;
        std::string key(body.substr(0, colon));
        for (char& c : key) {
            // Lets "Title-zhCN" and "Title_zhCN" name the same field. For repeated keys the later
            // line wins.
            if (c == '-') c = '_';
        }
        const std::string value(unicode::trimSpace(body.substr(colon + 1)));
        if (key == "Interface")
            fields.interface = value;
        else if (key == "Title")
            fields.title = value;
        else if (key == "Title_zhCN")
            fields.titleZhCN = value;
        else if (key == "Notes")
            fields.notes = value;
        else if (key == "Notes_zhCN")
            fields.notesZhCN = value;
        else if (key == "Author")
            fields.author = value;
        else if ((key == "Dependencies" || key == "RequiredDeps") && !value.empty()) {
            // An empty list does not count, and once set the mark stays.
            fields.declaresDependencies = true;
        }
    }
    return fields;
}

// Returns the first number from 10000 to 19999, else the first number at all, else 0: "110000,
// 11507" gives 11507, and "110000, 30400" gives 110000.
std::int64_t classicEraInterface(std::string_view interface) {
    std::int64_t first = 0;
    bool haveFirst = false;
    while (!interface.empty()) {
        const auto comma = interface.find(',');
        const std::string_view item = unicode::trimSpace(interface.substr(0, comma));
        interface =
            comma == std::string_view::npos ? std::string_view() : interface.substr(comma + 1);
        std::int64_t value = 0;
        auto [end, ec] = std::from_chars(item.data(), item.data() + item.size(), value);
        // The whole item must be a number; "11507x" is skipped.
        if (item.empty() || ec != std::errc() || end != item.data() + item.size()) continue;
        if (value >= 10000 && value < 20000) return value;
        if (!haveFirst) {
            first = value;
            haveFirst = true;
        }
    }
    return first;
}

// "|cffff0000Red|r" becomes "Red": the opening code is ten characters, "|c" and eight more, which
// are not checked. A code cut short, as in "|cff", is copied unchanged, as are other uses of the
// bar.
std::string withoutColourCodes(std::string_view title) {
    std::string out;
    for (std::size_t i = 0; i < title.size();) {
        if (title[i] == '|' && i + 1 < title.size()) {
            const char next = title[i + 1];
            if ((next == 'c' || next == 'C') && i + 10 <= title.size()) {
                i += 10;
                continue;
            }
            if (next == 'r' || next == 'R') {
                i += 2;
                continue;
            }
        }
        out.push_back(title[i++]);
    }
    return out;
}

}  // namespace veltro::catalogue
