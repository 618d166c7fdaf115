/*
 * Writes the installed list as HTML, one li per record. WriteAddonListItem holds the markup of an
 * item, and the string and stream forms go through it, so their output stays the same. Text from a
 * record is escaped on the way in, except a title already converted to markup.
 */
#include "templates/layout_addons_list.h"

#include <ostream>
#include <string_view>

#include "templates/html_escape.h"

namespace veltro::templates {
namespace {

void appendTitle(std::string& out, const TocInfo& info) {
    // The conversion's output is markup already. A title left as read can look just like it
    // (a&amp;b), so only the reader's record tells the two apart.
    const std::string& title = titleKey(info);
    // An empty title falls through to the escaped Name, whatever the reader's record says.
    if (!title.empty() && titleKeyConverted(info))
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
    // The can-up div is written in both cases, but only the visible one carries the download
    // address and version.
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
    // A rough size per item that saves regrowth; longer items still fit, since the string grows as
    // needed.
    out.reserve(list.size() * 400);
    WriteAddonList(out, list);
    return out;
}

void StreamAddonList(std::ostream& out, std::span<const TocInfo> list) {
    std::string item;
    for (const TocInfo& info : list) {
        // One buffer serves all items, so it must be emptied here or each item would repeat those
        // before it.
        item.clear();
        WriteAddonListItem(item, info);
        out << item;
    }
}

}  // namespace veltro::templates
