// The .toc reader on the bytes of a file in a temporary folder. Checks that the record
// equals what the reading rules give for the lines read (each split at its first colon, a
// byte order mark at the start of the file no part of the first line, the title converted
// by colorTitle), that a stamp appends exactly its line and reads back, and that reading a
// large file takes no more memory than its longest line allows.
#include <algorithm>
#include <filesystem>
#include <limits>
#include <optional>

#include "base/unicode_text.h"
#include "fuzz_support.h"
#include "memory_watch.h"
#include "temp_dir.h"
#include "util/color_title.h"
#include "util/toc_reader.h"

namespace {

using namespace veltro;

constexpr std::size_t kMaxLine = 65536;  // with its line end
// An input that starts with this byte is repeated into a file this large, so that the
// memory bound has something to bite on.
constexpr std::uint8_t kLargeFileMarker = 0xA5;
constexpr std::size_t kLargeFileSize = 12u << 20;
// What a reading may hold beyond the record it returns: a line, and the lists of one
// line being built while the field's old list still stands.
constexpr std::size_t kTransientLimit = 6u << 20;

std::optional<std::int64_t> decimal(std::string_view s) {
    bool negative = false;
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    if (s.empty()) return std::nullopt;
    fuzz::UWide value = 0;
    for (const char c : s) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<unsigned>(c - '0');
        if (value > (static_cast<fuzz::UWide>(1) << 63)) return std::nullopt;
    }
    if (!negative && value > std::numeric_limits<std::int64_t>::max()) return std::nullopt;
    return negative ? static_cast<std::int64_t>(-static_cast<fuzz::Wide>(value))
                    : static_cast<std::int64_t>(value);
}

std::vector<std::string> splitCommas(std::string_view s) {
    std::vector<std::string> parts(1);
    for (const char c : s) {
        if (c == ',') {
            parts.emplace_back();
        } else {
            parts.back() += c;
        }
    }
    return parts;
}

void applyLine(TocInfo& r, std::string_view line) {
    if (!line.starts_with("##")) return;
    while (!line.empty() && line.front() == '#') line.remove_prefix(1);
    while (!line.empty() && line.back() == '#') line.remove_suffix(1);
    line = unicode::trimSpace(line);
    const std::size_t colon = line.find(':');
    if (colon == line.npos) return;
    std::string key(line.substr(0, colon));
    std::replace(key.begin(), key.end(), '-', '_');
    const std::string_view value = unicode::trimSpace(line.substr(colon + 1));

    struct Text {
        const char* key;
        std::string TocInfo::*field;
    };
    static const Text kTexts[] = {
        {"Title", &TocInfo::Title},
        {"Title_zhCN", &TocInfo::Title_zhCN},
        {"Notes", &TocInfo::Notes},
        {"Notes_zhCN", &TocInfo::Notes_zhCN},
        {"DefaultState", &TocInfo::DefaultState},
        {"Author", &TocInfo::Author},
        {"Version", &TocInfo::Version},
        {"Email", &TocInfo::Email},
        {"Name", &TocInfo::Name},
        {"URL", &TocInfo::URL},
    };
    struct Number {
        const char* key;
        std::int64_t TocInfo::*field;
    };
    static const Number kNumbers[] = {{"Interface", &TocInfo::Interface},
                                      {"LoadOnDemand", &TocInfo::LoadOnDemand},
                                      {"Ferrule_Version", &TocInfo::Ferrule_Version}};
    struct List {
        const char* key;
        std::vector<std::string> TocInfo::*field;
    };
    static const List kLists[] = {
        {"Dependencies", &TocInfo::Dependencies},
        {"RequiredDeps", &TocInfo::RequiredDeps},
        {"OptionalDeps", &TocInfo::OptionalDeps},
        {"LoadWith", &TocInfo::LoadWith},
        {"SavedVariables", &TocInfo::SavedVariables},
        {"SavedVariablesPerCharacter", &TocInfo::SavedVariablesPerCharacter},
    };
    for (const auto& t : kTexts) {
        if (key == t.key) r.*t.field = std::string(value);
    }
    for (const auto& n : kNumbers) {
        if (key == n.key) {
            if (const auto v = decimal(value)) r.*n.field = *v;
        }
    }
    for (const auto& l : kLists) {
        if (key == l.key && !value.empty()) r.*l.field = splitCommas(value);
    }
}

// The record that the reading rules give for `content` in folder `dir`.
TocInfo expectedRecord(std::string_view content, const std::string& dir, const std::string& name) {
    TocInfo r;
    r.Name = name;
    std::size_t start = 0;
    // A byte order mark is no part of the first line, though it counts toward its length.
    bool first = true;
    while (start < content.size()) {
        const std::size_t newline = content.find('\n', start);
        const std::size_t end = newline == content.npos ? content.size() : newline + 1;
        if (end - start > kMaxLine) break;
        std::string_view line = content.substr(start, end - start);
        if (line.ends_with('\n')) {
            line.remove_suffix(1);
            if (line.ends_with('\r')) line.remove_suffix(1);
        }
        if (first && line.starts_with("\xEF\xBB\xBF")) line.remove_prefix(3);
        first = false;
        applyLine(r, line);
        start = end;
    }
    r.Dir = dir;
    if (!r.Title_zhCN.empty()) {
        r.Title_zhCN = colorTitle(r.Title_zhCN);
    } else if (!r.Title.empty()) {
        r.Title = colorTitle(r.Title);
    }
    return r;
}

// The fields the reading fills, compared one by one, so that state a record may carry
// beyond them does not enter the comparison.
bool sameReading(const TocInfo& a, const TocInfo& b) {
    return a.Dir == b.Dir && a.Interface == b.Interface && a.Title == b.Title &&
           a.Title_zhCN == b.Title_zhCN && a.Notes == b.Notes && a.Notes_zhCN == b.Notes_zhCN &&
           a.Dependencies == b.Dependencies && a.RequiredDeps == b.RequiredDeps &&
           a.OptionalDeps == b.OptionalDeps && a.LoadOnDemand == b.LoadOnDemand &&
           a.LoadWith == b.LoadWith && a.SavedVariables == b.SavedVariables &&
           a.SavedVariablesPerCharacter == b.SavedVariablesPerCharacter &&
           a.DefaultState == b.DefaultState && a.Author == b.Author && a.Version == b.Version &&
           a.Email == b.Email && a.Name == b.Name && a.URL == b.URL &&
           a.Ferrule_Version == b.Ferrule_Version && a.NeedUpdate == b.NeedUpdate &&
           a.OnLinePath == b.OnLinePath && a.OnLineVersion == b.OnLineVersion;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string content(reinterpret_cast<const char*>(data), size);
    const bool large = size > 1 && data[0] == kLargeFileMarker;
    if (large) {
        const std::string unit = content.substr(1);
        content.clear();
        content.reserve(kLargeFileSize + unit.size());
        while (content.size() < kLargeFileSize) content += unit;
    }

    const veltro::test::TempDir temp;
    const std::string dir = (temp.path() / "Addon").string();
    const std::string toc = dir + "/Addon.toc";
    veltro::test::writeFile(toc, content);

    // Stamp every other input; the version covers negative numbers too.
    const Stamp stamp = size % 2 == 1 ? Stamp::Yes : Stamp::No;
    const std::int64_t version = static_cast<std::int64_t>(size) * 7919 - 100000;

    fuzz::MemoryWatch watch;
    auto info = GetTocInfo(toc, stamp, version);
    const fuzz::MemoryWatch::Result memory = watch.stop();
    fuzz::check(info.has_value(), "a readable file gives a record");
    if (large && memory.measured) {
        fuzz::check(memory.peak <= memory.end + kTransientLimit,
                    "reading holds no more than a line's worth beyond its record");
    }
    if (large) return 0;  // the comparisons below add nothing for a repeated input

    TocInfo want = expectedRecord(content, dir, "Addon");
    if (stamp == Stamp::Yes) want.Ferrule_Version = version;
    fuzz::check(sameReading(*info, want), "the record follows the reading rules");

    const std::string after = veltro::test::readFile(toc);
    const std::string stampLine =
        stamp == Stamp::Yes ? "\n## Ferrule-Version: " + std::to_string(version) + "\n" : "";
    fuzz::check(after == content + stampLine, "only the stamp line is appended");
    if (stamp == Stamp::Yes) {
        auto again = GetTocInfo(toc, Stamp::No, 0);
        fuzz::check(again.has_value() && sameReading(*again, expectedRecord(after, dir, "Addon")),
                    "the stamped file reads by the same rules");
    }
    return 0;
}
