/*
 * Writes the catalogue rows as HTML. Each row is built by appendRow from one add-on and the index
 * of installed versions, and the string and stream forms share it. The time zone is loaded once
 * before the first row, because the rows print local dates.
 */
#include "templates/layout_addons_online_item.h"

#include <ctime>
#include <ostream>

#include "templates/html_escape.h"
#include "templates/local_date.h"

namespace veltro::templates {
namespace {

// The main page finds a row by its position among the container's child elements, so a row must
// stay one top-level div. The line breaks around it are text and do not shift that position.
void appendRow(std::string& out, const InstalledAddons& installed, const OnlineAddon& addon) {
    out += "\n<div class=\"ul-c-li\" data-topic-id=\"";
    appendDecimal(out, addon.TopicId);
    out += "\"  data-download-url=\"";
    appendEscaped(out, addon.Path);
    out += "\" data-name=\"";
    appendEscaped(out, addon.Name);
    out += "\" data-version=\"";
    appendDecimal(out, addon.Version);
    out += "\">\n    <img src=\"";
    appendEscaped(out, addon.Cover);
    // The suffix joins the cover address inside the attribute: "a.png" becomes "a.png-80". IsNice
    // ends the class name, so 1 gives item-poster-quality1.
    out += "-80\" class='item-poster item-poster-quality";
    appendDecimal(out, addon.IsNice);
    out += "'>\n    <div class='item-title'>";
    appendEscaped(out, addon.Name);
    out +=
        "</div>\n    <div class='item-date-label'>最近更新:</div>\n"
        "    <div class='item-date'>";
    appendEscaped(out, localDate(addon.CreateTime));
    out += "</div>\n    <div class='item-desc'>";
    appendEscaped(out, addon.Brief);
    out += "</div>\n    <div class='add'>\n        \n        ";
    out += installed.has(addon.Name, addon.Version) ? "\n        已安装\n        "
                                                    : "\n        下载\n        ";
    out += "\n    </div>\n    <div class='total'>人气:";
    appendDecimal(out, addon.Pv);
    out += "</div>\n</div>\n";
}

}  // namespace

void WriteOnlineAddonList(std::string& out, const InstalledAddons& installed,
                          std::span<const OnlineAddon> addons) {
    tzset();  // localtime_r does not re-read TZ by itself
    out += '\n';
    for (const OnlineAddon& addon : addons) appendRow(out, installed, addon);
    out += '\n';
}

std::string OnlineAddonList(const InstalledAddons& installed, std::span<const OnlineAddon> addons) {
    std::string out;
    // The 2 covers the line breaks around the rows; 600 is a rough size per row, not a limit.
    out.reserve(2 + addons.size() * 600);
    WriteOnlineAddonList(out, installed, addons);
    return out;
}

std::string OnlineAddonList(std::span<const TocInfo> installed,
                            std::span<const OnlineAddon> addons) {
    // The temporary index lives until the inner call returns, which is long enough as the result
    // is a string of its own.
    return OnlineAddonList(InstalledAddons(installed), addons);
}

void StreamOnlineAddonList(std::ostream& out, const InstalledAddons& installed,
                           std::span<const OnlineAddon> addons) {
    tzset();
    std::string row;
    out << '\n';
    for (const OnlineAddon& addon : addons) {
        row.clear();
        appendRow(row, installed, addon);
        out << row;
    }
    out << '\n';
}

}  // namespace veltro::templates
