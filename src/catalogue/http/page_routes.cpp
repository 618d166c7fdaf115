// The add-ons' topic pages and the site's fixed pages.
#include <ctime>

#include "catalogue/http/replies.h"
#include "catalogue/http/routes.h"
#include "catalogue/site/html_text.h"
#include "catalogue/site/site_paths.h"
#include "catalogue/sync/source_store.h"

namespace veltro::catalogue {
namespace {

constexpr const char* kHtml = "text/html; charset=utf-8";

// Takes milliseconds since the Unix epoch and drops the time of day: 86400000 gives "1970-01-02".
// gmtime_r fills the local struct, where gmtime would share one static buffer between the worker
// threads.
std::string utcDate(std::int64_t milliseconds) {
    const auto seconds = static_cast<std::time_t>(milliseconds / 1000);
    std::tm parts{};
    gmtime_r(&seconds, &parts);
    char text[16];
    std::strftime(text, sizeof text, "%Y-%m-%d", &parts);
    return text;
}

// Names follow the order of the add-on's own ids, and an id that matches no category is skipped.
// With ids 3 and 1 named "B" and "A" the result is "B / A". The text is returned unescaped;
// topicPage escapes it.
std::string categoryNames(const std::vector<Category>& categories, const Addon& addon) {
    std::string names;
    for (auto id : addon.categories) {
        for (const auto& category : categories) {
            if (category.id != id) continue;
            if (!names.empty()) names += " / ";
            names += category.name.empty() ? category.appName : category.name;
        }
    }
    return names;
}

// `sourcePage`: where the add-on is published, when a source fills it; empty otherwise.
std::string topicPage(const std::vector<Category>& categories, const Addon& addon,
                      const std::string& sourcePage) {
    // A stored page replaces the generated one whole, so the cover, the figures and the source
    // link below appear only for add-ons without one.
    if (!addon.page.empty()) return addon.page;
    // Both strings are escaped once here and then used as they are, in element text and in the
    // image's alt attribute; escaping them again below would show the entities to the reader.
    const std::string name = escapeHtml(addon.name);
    const std::string title = escapeHtml(addon.title.empty() ? addon.name : addon.title);
    std::string page;
    page += "<!DOCTYPE html>\n<html lang=\"zh-CN\">\n<head>\n<meta charset=\"utf-8\">\n";
    page += "<title>" + title + " - 插件详情</title>\n</head>\n<body>\n";
    page += "<h1>" + title + "</h1>\n";
    if (!addon.coverSha256.empty()) {
        // The "-160" suffix fits the cover route's pattern, but that handler looks up the digest
        // alone, so the stored image is sent and the width and height attributes scale it.
        page += "<p><img src=\"/covers/" + addon.coverSha256 + "-160\" alt=\"" + name +
                "\" width=\"160\" height=\"160\"></p>\n";
    }
    page += "<p>" + escapeHtml(addon.brief) + "</p>\n<dl>\n";
    page += "<dt>版本</dt><dd>" + std::to_string(addon.version) + "</dd>\n";
    page += "<dt>作者</dt><dd>" + escapeHtml(addon.author) + "</dd>\n";
    page += "<dt>分类</dt><dd>" + escapeHtml(categoryNames(categories, addon)) + "</dd>\n";
    page += "<dt>最近更新</dt><dd>" + utcDate(addon.createTime) + "</dd>\n";
    page += "<dt>人气</dt><dd>" + std::to_string(addon.pv) + "</dd>\n";
    if (!sourcePage.empty()) {
        const std::string link = escapeHtml(sourcePage);
        page += "<dt>来源</dt><dd><a href=\"" + link + "\">" + link + "</a></dd>\n";
    }
    page += "</dl>\n<p><a href=\"/\">返回首页</a></p>\n</body>\n</html>\n";
    return page;
}

}  // namespace

// Registers one pattern for all topics and one exact route for each fixed page. In both, whatever
// keeps a page from being found, a failed lease or query included, ends in the same 404 page.
void registerPageRoutes(httplib::Server& server, Service& s) {
    server.Get(R"(/topic/(\d+)-1)", [&s](const httplib::Request& req, httplib::Response& res) {
        const auto fault = s.fault("pages");
        // The pattern sets no limit on the number of digits, so the conversion can still fail and
        // `id` is tested before use.
        auto id = parseInteger(req.matches[1].str());
        auto store = s.stores.lease();
        if (id && store) {
            auto addon = (*store)->addonByTopic(*id);
            auto categories = (*store)->categories();
            if (addon && *addon && categories) {
                // The source is an extra: when the lookup yields nothing, the empty string makes
                // topicPage leave out that row and the page is still served.
                const auto source = SourceStore(**store).pageOfAddon((*addon)->name);
                return replyBytes(res, fault, topicPage(*categories, **addon, source.value_or("")),
                                  kHtml);
            }
        }
        replyBytes(res, fault, "<!DOCTYPE html>\n<p>没有这个主题</p>\n", kHtml, 404);
    });

    for (const auto& page : sitePageFiles()) {
        // The handler looks the page up by the request's path and does not capture `page`, which
        // is gone once this loop ends while the handler lives as long as the server.
        server.Get(exactRoute(page.path),
                   [&s](const httplib::Request& req, httplib::Response& res) {
                       const auto fault = s.fault("pages");
                       auto store = s.stores.lease();
                       if (store) {
                           auto body = (*store)->sitePage(req.path);
                           if (body && *body) return replyBytes(res, fault, **body, kHtml);
                       }
                       replyBytes(res, fault, "<!DOCTYPE html>\n<p>没有这个页面</p>\n", kHtml, 404);
                   });
    }
}

}  // namespace veltro::catalogue
