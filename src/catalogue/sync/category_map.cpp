/*
 * Finds a category for an add-on from the words that describe it. tocCategory takes the wording
 * out of a .toc's header lines, and categoryOfWording turns wording like that into the id of a
 * built-in category, or into nothing when no word is known. Both work on constant tables and the
 * text they are given; the store isn't touched.
 */
#include "catalogue/sync/category_map.h"

#include <array>

#include "catalogue/archive_add/toc_fields.h"

namespace veltro::catalogue {
namespace {

// The first number is the id, the last the parent's id, 0 at the top level: 11, 12 and 13 sit
// under 1. The catch-all must stay the last row, as catchAllCategory() takes it by position.
const Category kBuiltIn[] = {
    {1, 0, "", "界面", "界面增强", 0},  {11, 1, "", "动作条", "", 1},
    {12, 2, "", "头像框体", "", 1},     {13, 3, "", "背包", "", 1},
    {2, 4, "", "任务", "任务地图", 0},  {21, 5, "", "任务追踪", "", 2},
    {22, 6, "", "地图", "", 2},         {3, 7, "", "战斗", "战斗辅助", 0},
    {31, 8, "", "伤害统计", "", 3},     {32, 9, "", "技能监控", "", 3},
    {33, 10, "", "仇恨", "", 3},        {34, 11, "", "团队副本", "", 3},
    {5, 12, "", "工具", "实用工具", 0}, {kCatchAllCategory, 99, "", "其他", "其他插件", 0},
};

struct Wording {
    std::string_view word;  // lower case
    // An id from kBuiltIn.
    std::int64_t category;
};

// The more particular words first: "raid frames" are unit frames, "raid" alone is raids.
constexpr Wording kWordings[] = {
    {"action bar", 11}, {"actionbar", 11},  {"动作条", 11},    {"unit frame", 12},
    {"unitframe", 12},  {"raid frame", 12}, {"nameplate", 12}, {"cast bar", 12},
    {"castbar", 12},    {"头像", 12},       {"bag", 13},       {"inventory", 13},
    {"bank", 13},       {"背包", 13},       {"quest", 21},     {"leveling", 21},
    {"guide", 21},      {"任务", 21},       {"map", 22},       {"gather", 22},
    {"地图", 22},       {"damage", 31},     {"meter", 31},     {"伤害", 31},
    {"threat", 33},     {"仇恨", 33},       {"aura", 32},      {"buff", 32},
    {"cooldown", 32},   {"boss", 34},       {"raid", 34},      {"dungeon", 34},
    {"encounter", 34},  {"团队", 34},       {"auction", 5},    {"trade", 5},
    {"profession", 5},  {"economy", 5},     {"mail", 5},       {"development", 5},
    {"tool", 5},        {"utility", 5},     {"工具", 5},       {"interface", 1},
};

// Bytes outside A to Z stay as they are, so UTF-8 words such as 动作条 still match their rows.
std::string lowerAscii(std::string_view text) {
    std::string out(text);
    for (char& ch : out) {
        if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
    }
    return out;
}

// The value of "## KEY:" in the text (KEY compared without regard to ASCII case).
std::string tocValue(std::string_view text, std::string_view key) {
    const std::string wanted = lowerAscii(key);
    std::size_t start = 0;
    while (start < text.size()) {
        auto end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        if (!line.starts_with("##")) continue;
        // A line of only hashes and blanks becomes empty here and is then skipped for want of a
        // colon.
        line.remove_prefix(line.find_first_not_of("# \t") == std::string_view::npos
                               ? line.size()
                               : line.find_first_not_of("# \t"));
        const auto colon = line.find(':');
        if (colon == std::string_view::npos) continue;
        std::string_view name = line.substr(0, colon);
        while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.remove_suffix(1);
        if (lowerAscii(name) != wanted) continue;
        std::string_view value = line.substr(colon + 1);
        const auto first = value.find_first_not_of(" \t");
        // A blank value ends the search: a later line with the same key isn't read.
        if (first == std::string_view::npos) return {};
        value.remove_prefix(first);
        // With CRLF line ends the line still holds its '\r': " Bags\r" becomes "Bags".
        while (!value.empty() &&
               (value.back() == ' ' || value.back() == '\t' || value.back() == '\r')) {
            value.remove_suffix(1);
        }
        return std::string(value);
    }
    return {};
}

}  // namespace

std::span<const Category> builtInCategories() { return kBuiltIn; }

Category catchAllCategory() { return kBuiltIn[std::size(kBuiltIn) - 1]; }

std::string tocCategory(std::string_view tocText) {
    // In order of preference; an absent or blank key gives way to the next.
    for (std::string_view key : {"X-Category", "Category", "Category-enUS"}) {
        std::string value = tocValue(tocText, key);
        if (!value.empty()) return withoutColourCodes(value);
    }
    return {};
}

std::optional<std::int64_t> categoryOfWording(std::string_view wording) {
    const std::string lower = lowerAscii(wording);
    if (lower.empty()) return std::nullopt;
    for (const auto& w : kWordings) {
        // The first row found anywhere in the text wins: "Raid Frames" holds both "raid frame" and
        // "raid" and gives 12, as the former stands earlier. Words match inside longer ones too:
        // "Minimap" gives 22.
        if (lower.find(w.word) != std::string::npos) return w.category;
    }
    return std::nullopt;
}

}  // namespace veltro::catalogue
