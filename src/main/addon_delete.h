#pragma once

#include <vector>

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

}  // namespace veltro
