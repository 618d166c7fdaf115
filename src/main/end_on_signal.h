#pragma once

namespace veltro {

// From here on SIGINT and SIGTERM (the desktop logging out) end the program only after its
// running work has reached a safe point: the request to stop (requestStop) cuts downloads
// and extractions short, which take back what they had begun, and the process then ends
// with status 128 plus the signal. Called once the engine has set up its own signal
// handling, which would otherwise put the defaults back.
void endOnSignalAfterRunningWork();

}  // namespace veltro
