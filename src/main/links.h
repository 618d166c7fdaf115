#pragma once

#include <vector>

#include "main/app.h"
#include "ui/value.h"

namespace veltro {

// The view's link and navigation operations; each answers the empty value.

// Opens the game's AddOns folder in the file browser.
ui::Value onClickAddonsDir(App& app);
// Opens the chat group's join page.
ui::Value onClickJoinQQ(App& app);
// Says that the feature is still being built.
ui::Value onClickRoaming(App& app);
// Opens the web site's home page (the service base URL); onClickStrategy does the same.
ui::Value onClickWebsite(App& app);
ui::Value onClickStrategy(App& app);
// The script-callable `openURI`: the page's addresses come from the service's fragments,
// so only http and https addresses are opened; anything else is logged and dropped.
ui::Value openUriOperation(const std::vector<ui::Value>& args);

}  // namespace veltro
