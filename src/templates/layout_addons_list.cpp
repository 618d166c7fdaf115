#include "templates/layout_addons_list.h"

#include <ostream>
#include <string_view>

#include "templates/html_escape.h"

namespace veltro::templates {
namespace {

constexpr std::string_view kSpanOpen = "<span style=\"color:#";
constexpr std::string_view kSpanClose = "</span>";
constexpr std::size_t kColourDigits = 6;

bool isConvertedTextByte(char c) {
    return c != '<' && c != '>' && c != '(' && c != ')' && !(c >= 'A' && c <= 'Z');
}

bool isLowerHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

// The record does not say whether a title went through the colour conversion: Title
// stays as read when Title_zhCN was converted to nothing. A conversion leaves only
// lower-cased text without ( ) < >, broken by whole colour spans, so any other text
// cannot be its output and must be shown as text.
bool looksConverted(std::string_view title) {
    std::size_t i = 0;
    while (i < title.size()) {
        if (title[i] != '<') {
            if (!isConvertedTextByte(title[i])) return false;
            ++i;
            continue;
        }
        if (!title.substr(i).starts_with(kSpanOpen)) return false;
        i += kSpanOpen.size();
        if (title.size() - i < kColourDigits + 3) return false;
        for (std::size_t k = 0; k < kColourDigits; ++k)
            if (!isLowerHex(title[i + k])) return false;
        i += kColourDigits;
        if (title.substr(i, 3) != ";\">") return false;
        i += 3;
        while (i < title.size() && title[i] != '<') {
            if (!isConvertedTextByte(title[i])) return false;
            ++i;
        }
        if (!title.substr(i).starts_with(kSpanClose)) return false;
        i += kSpanClose.size();
    }
    return true;
}

void appendTitle(std::string& out, const TocInfo& info) {
    const std::string& title = titleKey(info);
    if (!title.empty() && looksConverted(title))
        out += title;
    else
        appendEscaped(out, title.empty() ? info.Name : title);
}

}  // namespace

std::string addonTitleHtml(const TocInfo& info) {
    std::string out;
    appendTitle(out, info);
    return out;
}

void WriteAddonListItem(std::string& out, const TocInfo& info) {
    out += "<li class='list-ul-li' data-name=\"";
    appendEscaped(out, info.Name);
    out += "\" data-dir=\"";
    appendEscaped(out, info.Name);
    out += "\">\n    <span class='list-li-context'>";
    appendTitle(out, info);
    out += "</span>\n    <div class=\"can-up\" ";
    if (info.NeedUpdate) {
        out += "style=\"visibility:visible\" data-download-url=\"";
        appendEscaped(out, info.OnLinePath);
        out += "\" data-download-version=\"";
        appendDecimal(out, info.OnLineVersion);
        out += "\"";
    } else {
        out += "style=\"visibility:hidden\"";
    }
    out +=
        "></div>\n"
        "    <progress class=\"list-li-progress\" max=\"100\" value=\"1\"></progress>\n"
        "    <div class=\"list-icon-delete\"></div>\n"
        "    <!-- <div class=\"list-icon-forb\"></div> -->\n"
        "</li>\n";
}

void StreamAddonListItem(std::ostream& out, const TocInfo& info) {
    std::string item;
    WriteAddonListItem(item, info);
    out << item;
}

void WriteAddonList(std::string& out, std::span<const TocInfo> list) {
    for (const TocInfo& info : list) WriteAddonListItem(out, info);
}

std::string AddonList(std::span<const TocInfo> list) {
    std::string out;
    out.reserve(list.size() * 400);
    WriteAddonList(out, list);
    return out;
}

void StreamAddonList(std::ostream& out, std::span<const TocInfo> list) {
    std::string item;
    for (const TocInfo& info : list) {
        item.clear();
        WriteAddonListItem(item, info);
        out << item;
    }
}

}  // namespace veltro::templates
