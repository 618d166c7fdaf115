#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "main/app.h"
#include "ui/value.h"

namespace veltro {

// The view's `onClickDelete`: removes the add-on at the item position and, if the player
// agrees, its saved settings.
ui::Value onClickDelete(App& app, const std::vector<ui::Value>& args);

// The status-bar commands "删除所有插件和插件配置" and "删除所有插件配置", after a
// confirmation each. Without a chosen game location they remove nothing and say so.
void deleteAllAddonsAndSettings(App& app);
void deleteAllSettings(App& app);

// The file steps of the two commands. Removing a missing AddOns folder is no failure;
// failures to remove single settings are not reported.
std::expected<void, Error> removeAddonsFolder(const std::string& addonsDir);
void removeAllSettings(std::string_view gameFolder);

// The saved-settings patterns below the game folder: every account's SavedVariables
// files of one add-on folder, or all of them. Both names go in escaped, so a folder named
// "*" or "Foo[1]" matches only itself.
std::string addonSettingsPattern(std::string_view gameFolder, std::string_view addonFolderName);
std::string allSettingsPattern(std::string_view gameFolder);

}  // namespace veltro
