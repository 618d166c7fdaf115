#pragma once

#include "base/error.h"

namespace veltro {

// The process's request to stop: a signal (SIGINT, SIGTERM) asks, and long work (downloads,
// extractions, snapshots, restores) looks at it at its safe points and ends there with
// stoppedError(), rolling back what it had begun. Once made, the request stays.

// Records the request; safe to call from a signal handler. The first signal is kept.
void requestStop(int signal) noexcept;
bool stopRequested() noexcept;
// The signal of the request, 0 when none was made.
int stopSignal() noexcept;
// What work that ended at a stop request answers.
Error stoppedError();
// Forgets the request: for tests only.
void clearStopRequest() noexcept;

// Work that must end at a safe point before the process may: while one exists,
// waitForRunningWork waits. Held by every writer of an AddOns folder and by downloads.
class RunningWork {
  public:
    RunningWork();
    ~RunningWork();
    RunningWork(const RunningWork&) = delete;
    RunningWork& operator=(const RunningWork&) = delete;
};
// Returns once no RunningWork exists.
void waitForRunningWork();

}  // namespace veltro
