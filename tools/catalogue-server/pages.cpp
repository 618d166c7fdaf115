/*
 * Builds the catalogue's web pages in two ways: an add-on's topic page is assembled as HTML from
 * the loaded data, and the fixed pages are read from disk through a small path table. Text from
 * the add-on and its categories passes through escapeHtml before it enters the markup. The same
 * table feeds sitePagePaths, so the paths offered for routing and those looked up cannot drift
 * apart.
 */
#include "pages.h"

#include <ctime>

namespace veltro::catalogue {
namespace {

struct SitePage {
    std::string_view path;
    std::string_view file;
};

// A request path is only compared with these entries; the file name comes from the table, so no
// part of the request becomes part of a file path.
constexpr SitePage kSitePages[] = {
    {"/", "index.html"},
    {"/bbs/user/register.html", "register.html"},
    {"/group/join", "group.html"},
    {"/release", "release.html"},
};

// Takes milliseconds since the epoch and keeps the UTC day: 86400000 becomes 86400 seconds and
// gives 1970-01-02, whatever the server's time zone.
std::string utcDate(std::int64_t milliseconds) {
    const std::time_t seconds = static_cast<std::time_t>(milliseconds / 1000);
    std::tm parts{};
    gmtime_r(&seconds, &parts);
    char text[16];
    std::strftime(text, sizeof text, "%Y-%m-%d", &parts);
    return text;
}

std::string categoryNames(const CatalogueData& data, const Addon& addon) {
    std::string names;
    for (auto id : addon.categories) {
        for (const auto& category : data.categories) {
            // An id that matches no category adds nothing, not even a separator.
            if (category.id != id) continue;
            if (!names.empty()) names += " / ";
            names += category.name.empty() ? category.appName : category.name;
        }
    }
    return names;
}

}  // namespace

std::string escapeHtml(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    // One pass over the input keeps the "&" of an inserted entity from being escaped again: "<b>"
    // becomes "&lt;b&gt;". Bytes of multi-byte UTF-8 characters fall to the default case
    // unchanged.
    for (char ch : text) {
        switch (ch) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&#39;";
                break;
            default:
                out += ch;
        }
    }
    return out;
}

std::optional<std::string> topicPage(const CatalogueData& data, std::int64_t topicId) {
    for (const auto& addon : data.addons) {
        if (addon.topicId != topicId) continue;
        const std::string name = escapeHtml(addon.name);
        std::string page;
        page += "<!DOCTYPE html>\n<html lang=\"zh-CN\">\n<head>\n<meta charset=\"utf-8\">\n";
        page += "<title>" + name + " - 插件详情</title>\n</head>\n<body>\n";
        page += "<h1>" + name + "</h1>\n";
        if (!addon.cover.empty()) {
            page += "<p><img src=\"/covers/" + escapeHtml(addon.cover) + "-160\" alt=\"" + name +
                    "\" width=\"160\" height=\"160\"></p>\n";
        }
        page += "<p>" + escapeHtml(addon.brief) + "</p>\n<dl>\n";
        page += "<dt>版本</dt><dd>" + std::to_string(addon.version) + "</dd>\n";
        page += "<dt>作者</dt><dd>" + escapeHtml(addon.author) + "</dd>\n";
        page += "<dt>分类</dt><dd>" + escapeHtml(categoryNames(data, addon)) + "</dd>\n";
        page += "<dt>最近更新</dt><dd>" + utcDate(addon.createTime) + "</dd>\n";
        page += "<dt>人气</dt><dd>" + std::to_string(addon.pv) + "</dd>\n";
        page += "</dl>\n<p><a href=\"/\">返回首页</a></p>\n</body>\n</html>\n";
        return page;
    }
    return std::nullopt;
}

std::optional<std::string> sitePage(const CatalogueData& data, std::string_view path) {
    for (const auto& page : kSitePages) {
        if (page.path != path) continue;
        auto text = readWhole(data.root / "pages" / page.file);
        if (!text) return std::nullopt;
        return std::move(*text);
    }
    return std::nullopt;
}

std::vector<std::string_view> sitePagePaths() {
    std::vector<std::string_view> paths;
    for (const auto& page : kSitePages) paths.push_back(page.path);
    return paths;
}

}  // namespace veltro::catalogue
