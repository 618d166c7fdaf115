#pragma once

namespace veltro {

// Ends the process with the status once the output streams are flushed. No destructors or
// exit handlers run: background tasks (downloads, refreshes) may still be using the
// program's state, and are abandoned rather than joined.
[[noreturn]] void endProcess(int status);

}  // namespace veltro
