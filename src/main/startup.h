#pragma once

namespace veltro {

// The whole program: starts the engine, runs the start-up sequence on the program's UI
// thread and the event loop on this one. Returns the process's exit status.
int runProgram();

}  // namespace veltro
