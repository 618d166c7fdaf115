#pragma once

#include <vector>

#include "main/app.h"
#include "ui/value.h"

namespace veltro {

// The #updateAll control's operation: updates every add-on marked for update at the click,
// once however many entries it has, with the single update's steps, a few downloads at
// once, and sums up in one box at the end (counting add-ons). A click while it runs does
// nothing; add-ons already being updated are left alone.
ui::Value onClickUpdateAll(App& app, const std::vector<ui::Value>& args);

}  // namespace veltro
