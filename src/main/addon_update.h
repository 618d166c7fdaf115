#pragma once

#include <vector>

#include "main/app.h"
#include "ui/value.h"

namespace veltro {

// The view's `onClickUpdate`: replaces the installed add-on at the item position by the
// catalogue's newer version, downloading it on a background task.
ui::Value onClickUpdate(App& app, const std::vector<ui::Value>& args);

}  // namespace veltro
