/*
 * Checks and reads the text form of a source list. parseSourceList cuts the text into lines, drops
 * comments, splits each line into words and passes the id to checkSourceId, which can also be
 * called alone. The first bad line ends the read with its number, and no sources are returned. The
 * words are views into the caller's text; an id is copied only when it goes into a SourceLine.
 */
#include "catalogue/sources/source_list.h"

#include <fmt/format.h>

#include <algorithm>

#include "util/decimal.h"

namespace veltro::catalogue::sources {
namespace {

// Compares with ASCII ranges, so the locale plays no part and the bytes of UTF-8 letters beyond
// ASCII are refused.
bool isNameChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_' || c == '.';
}

bool isName(std::string_view text) {
    return !text.empty() && text != "." && text != ".." && std::ranges::all_of(text, isNameChar);
}

std::vector<std::string_view> wordsOf(std::string_view line) {
    std::vector<std::string_view> words;
    std::size_t at = 0;
    while (at < line.size()) {
        at = line.find_first_not_of(" \t", at);
        if (at == std::string_view::npos) break;
        // find_first_of gives npos for the last word, and min turns that into the line's length.
        const std::size_t end = std::min(line.find_first_of(" \t", at), line.size());
        words.push_back(line.substr(at, end - at));
        at = end;
    }
    return words;
}

}  // namespace

std::expected<void, Error> checkSourceId(SourceKind kind, std::string_view id) {
    switch (kind) {
        case SourceKind::GitHub: {
            // Splits at the first slash; a second one lands in the right part, where isName
            // refuses it: "a/b/c" gives "a" and "b/c".
            const std::size_t slash = id.find('/');
            if (slash == std::string_view::npos || !isName(id.substr(0, slash)) ||
                !isName(id.substr(slash + 1))) {
                return std::unexpected(
                    Error(fmt::format("\"{}\" is not a GitHub repository (OWNER/REPO)", id)));
            }
            return {};
        }
        case SourceKind::WowInterface: {
            const std::optional<std::int64_t> number = parseDecimal(id);
            // front() is read only after parseDecimal has accepted the text. A leading '+' has its
            // own test, so "+12" cannot stand as a second spelling of "12".
            if (!number || *number <= 0 || id.front() == '+') {
                return std::unexpected(
                    Error(fmt::format("\"{}\" is not a WoWInterface file number", id)));
            }
            return {};
        }
        case SourceKind::Tukui:
            if (!isName(id)) {
                return std::unexpected(Error(fmt::format("\"{}\" is not a Tukui add-on slug", id)));
            }
            return {};
    }
    return {};
}

std::expected<std::vector<SourceLine>, Error> parseSourceList(std::string_view text) {
    std::vector<SourceLine> sources;
    int lineNumber = 0;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(at, end - at);
        // Steps over the newline. At the end of the text this passes its size, which ends the
        // loop, and a final newline adds no empty line to the count.
        at = end + 1;
        ++lineNumber;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (const std::size_t hash = line.find('#'); hash != std::string_view::npos) {
            line = line.substr(0, hash);
        }
        const std::vector<std::string_view> words = wordsOf(line);
        // Blank and comment-only lines have already been counted, so later errors still give the
        // file's own line numbers.
        if (words.empty()) continue;
        const auto fail = [lineNumber](std::string_view reason) {
            return std::unexpected(Error(fmt::format("line {}: {}", lineNumber, reason)));
        };
        if (words.size() < 2) return fail("a source needs a kind and an id: KIND ID [CATEGORY]");
        if (words.size() > 3) return fail("more than KIND ID [CATEGORY]");
        const std::optional<SourceKind> kind = sourceKindFromName(words[0]);
        if (!kind) {
            return fail(fmt::format("unknown kind \"{}\" (github, wowinterface, tukui)", words[0]));
        }
        if (auto valid = checkSourceId(*kind, words[1]); !valid) return fail(valid.error().text());
        SourceLine source{*kind, std::string(words[1]), std::nullopt, lineNumber};
        if (words.size() == 3) {
            const std::optional<std::int64_t> category = parseDecimal(words[2]);
            if (!category || *category <= 0 || words[2].front() == '+') {
                return fail(fmt::format("\"{}\" is not a category number", words[2]));
            }
            source.category = category;
        }
        // GitHub's names ignore letter case, so the same repository may be written two ways.
        const auto same = [&source](const SourceLine& other) {
            return other.kind == source.kind &&
                   std::ranges::equal(other.id, source.id, [](char a, char b) {
                       const auto lower = [](char c) {
                           return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
                       };
                       return lower(a) == lower(b);
                   });
        };
        if (const auto earlier = std::ranges::find_if(sources, same); earlier != sources.end()) {
            return fail(fmt::format("{} {} is listed twice (first on line {})", words[0], words[1],
                                    earlier->line));
        }
        sources.push_back(std::move(source));
    }
    return sources;
}

}  // namespace veltro::catalogue::sources
