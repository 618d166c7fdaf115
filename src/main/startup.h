#pragma once

#include <optional>
#include <string>

#include "main/app.h"

namespace veltro {

// The start-up sequence with `html` as the main view, on the program's UI thread: the
// window, the archive, the view's fixed elements, the operations, then the window shown,
// the loading sequence and the status-bar menu. Answers the exit status when it stops
// early (a missing or repeated fixed id: 1); the caller then ends the process.
std::optional<int> startUp(App& app, ui::Engine& engine, const std::string& html);

// The whole program: starts the engine, runs the start-up sequence on the program's UI
// thread and the event loop on this one. Returns the process's exit status.
int runProgram();

}  // namespace veltro
