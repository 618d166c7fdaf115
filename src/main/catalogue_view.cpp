#include "main/catalogue_view.h"

#include <mutex>

#include "base/unicode_text.h"
#include "main/open_uri.h"
#include "main/script_args.h"
#include "service/service_url.h"
#include "templates/installed_addons.h"
#include "templates/layout_addons_online_item.h"
#include "templates/layout_category_list.h"
#include "util/logger.h"

namespace veltro {
namespace {

// Several category and search tasks may be in flight; each shows its answer when it
// arrives, list and label together, so the last answer wins in both.
std::mutex& paneMutex() {
    static std::mutex mutex;
    return mutex;
}

// The pane of a list that got no answer is not simply empty: it says why, in the words of
// the catalogue's error, until a list arrives. The notice is the page's own (extras.tis).
template <typename T>
void showCatalogueNotice(App& app, const ServiceReply<T>& reply) {
    const std::string text = reply.answered ? std::string() : reply.firstError().text();
    if (auto shown = app.w->call("showCatalogueNotice", {ui::Value(text)}); !shown)
        log::error("showCatalogueNotice {}", shown.error().text());
}

void showList(App& app, const ServiceReply<OnlineAddonList>& reply, std::string_view label) {
    for (const Error& e : reply.errors) log::error(e.text());
    templates::InstalledAddons installed;
    {
        std::lock_guard lock(app.installed.mutex);
        installed = templates::InstalledAddons(app.installed.tocList);
    }
    const std::string html = templates::OnlineAddonList(installed, reply.envelope.Data);

    std::lock_guard lock(paneMutex());
    if (auto set = app.view.eOnLineAddonList->setHtml(html); !set) {
        log::error("#categoryAddons {}", set.error().text());
    }
    if (auto set = app.view.eCrtCat->setValue(ui::Value(label)); !set) {
        log::error("#crtCat {}", set.error().text());
    }
    showCatalogueNotice(app, reply);
}

}  // namespace

std::expected<void, Error> fillCategories(App& app) {
    const auto reply = app.catalogue.getModuleList();
    if (reply.failed()) {
        log::error("fillCategories :" + reply.firstError().text());
        return std::unexpected(reply.firstError());
    }
    const std::string html = templates::CategoryList(reply.envelope.Data);
    if (auto set = app.view.eCategoryList->setHtml(html, ui::HtmlMode::Append); !set) {
        log::error("fillCategories :" + set.error().text());
        return std::unexpected(set.error());
    }
    return {};
}

void fillAddonsByCatId(App& app, std::string_view id, std::string_view label) {
    const auto reply = app.catalogue.getListByModuleId(id);
    if (!reply) return;  // nothing left of the id once trimmed
    showList(app, *reply, label);
}

void fillAddonsByKeyword(App& app, std::string_view text) {
    const auto reply = app.catalogue.getListByKeyword(text);
    if (!reply) return;
    showList(app, *reply, unicode::trimSpace(text));
}

ui::Value onCategoryClick(App& app, const std::vector<ui::Value>& args) {
    std::string id = textArgument(args, 0);
    std::string label = textArgument(args, 1);
    log::info("{} {} onCategoryClick", id, label);
    runInBackground([&app, id = std::move(id), label = std::move(label)] {
        fillAddonsByCatId(app, id, label);
    });
    return {};
}

ui::Value onKeywordSearch(App& app, const std::vector<ui::Value>& args) {
    std::string text = textArgument(args, 0);
    log::info("onKeywordSearch {}", text);
    runInBackground([&app, text = std::move(text)] { fillAddonsByKeyword(app, text); });
    return {};
}

ui::Value onClickOpenDetail(App& app, const std::vector<ui::Value>& args) {
    const auto index = indexArgument(args, 0);
    std::expected<std::string, Error> topicId = std::unexpected(Error("no such row"));
    if (index) {
        auto row = app.view.eOnLineAddonList->child(*index);
        topicId = row ? row->attribute("data-topic-id")
                      : std::expected<std::string, Error>(std::unexpected(row.error()));
    }
    const std::string idText = topicId.value_or(std::string());
    log::info("open online addon id {}", idText);
    if (!topicId) {
        log::info("online addons id:" + idText + topicId.error().text());
        return {};
    }
    const std::string url = topicPageUrl(app.catalogue.baseUrl(), *topicId);
    // The base URL is a setting, but keep to web addresses whatever it holds.
    if (auto opened = openWebAddress(url); !opened) log::error(opened.error().text());
    return {};
}

std::string topicPageUrl(std::string_view baseUrl, std::string_view topicId) {
    const std::string page = std::string(topicId) + "-1";
    return endpointUrl(baseUrl, {"topic", page});
}

}  // namespace veltro
