#pragma once

#include <optional>

namespace veltro::tool {

// From here on SIGINT and SIGTERM do not end the tool at once: they ask the core to stop
// (requestStop), which ends the running download, extraction, snapshot or restore at its
// next safe point and takes back what it had begun; the command then sums up.
void stopOnSignals();

// 128 plus the signal that asked the tool to stop (130 for SIGINT, 143 for SIGTERM), or
// nothing when none did.
std::optional<int> stoppedStatus();

}  // namespace veltro::tool
