#pragma once

#include <string>

#include "main/app.h"

namespace veltro {

// The folder that holds the chosen game application; empty while none is chosen.
std::string gameFolder(App& app);

// The game folder joined with Interface/AddOns ("Interface/AddOns" with no game location).
std::string getAddonsDir(App& app);

// Whether the system answers that nothing is at the path (no such entry, or a part of it
// is not a folder). Any other failure to look, a permission error say, counts as something.
bool nothingAt(const std::string& path);

// Asks the player for the game application through the view's file chooser; a chosen
// path that exists (or can't be checked) is stored, saved, and the installed list re-read.
void selectGameLocation(App& app);

// The view's `onClickSetting` and the menu's entry: the chooser, then a re-read on a
// background task whether or not a location was chosen.
ui::Value onClickSetting(App& app);

}  // namespace veltro
