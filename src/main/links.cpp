/*
 * Click handlers that hand a folder or an address to the system's opener, or show a notice
 * instead. Addresses the program supplies itself go straight to openURI, while text passed in by
 * the page goes through openWebAddress, which refuses other schemes. Opening problems are at most
 * logged, so the view gets the empty value either way.
 */
#include "main/links.h"

#include "component/messagebox.h"
#include "main/game_location.h"
#include "main/open_uri.h"
#include "main/settings.h"
#include "util/logger.h"

namespace veltro {

ui::Value onClickAddonsDir(App& app) {
    if (app.config.get().LocalEXEPath.empty()) {
        component::notice(*app.w, "尚未指定wow.exe路径，无法打开插件目录");
        return {};
    }
    // A path the program builds itself: opened as it is.
    if (auto r = openURI(getAddonsDir(app)); !r) log::info(r.error().text());
    return {};
}

ui::Value onClickJoinQQ(App&) {
    (void)openURI(groupUrl());
    return {};
}

ui::Value onClickRoaming(App& app) {
    component::notice(*app.w, "正在开发中,敬请期待...");
    return {};
}

ui::Value onClickWebsite(App& app) {
    (void)openURI(app.catalogue.baseUrl());
    return {};
}

ui::Value onClickStrategy(App& app) { return onClickWebsite(app); }

ui::Value openUriOperation(const std::vector<ui::Value>& args) {
    // A missing argument and a null one end here without a log line.
    if (args.empty() || args.front().isNothing()) return {};
    if (auto opened = openWebAddress(args.front().text()); !opened)
        log::info("openURI: {}", opened.error().text());
    return {};
}

}  // namespace veltro
