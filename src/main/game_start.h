#pragma once

#include "main/app.h"
#include "ui/value.h"

namespace veltro {

// The view's `onClickStartGame`: writes the chosen realm server into the game's realm
// list files, remembers the server and starts the game application.
ui::Value onClickStartGame(App& app);

}  // namespace veltro
