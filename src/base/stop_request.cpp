/*
 * Keeps two separate pieces of process-wide state: an atomic holding the stop request, and a
 * mutex-guarded count of running work. Asking to stop does not wait, and waiting does not ask.
 */
#include "base/stop_request.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <mutex>

namespace veltro {
namespace {

// Lock-free, so a signal handler may set it.
std::atomic<int> g_signal{0};
static_assert(std::atomic<int>::is_always_lock_free);

std::mutex g_workMutex;
std::condition_variable g_workDone;
std::size_t g_running = 0;

}  // namespace

void requestStop(int signal) noexcept {
    int none = 0;
    // The exchange succeeds only while the value is 0, so later signals change nothing. Signal 0
    // is stored as -1, which counts as a request though stopSignal() reports 0.
    g_signal.compare_exchange_strong(none, signal == 0 ? -1 : signal);
}

bool stopRequested() noexcept { return g_signal.load() != 0; }

int stopSignal() noexcept {
    const int signal = g_signal.load();
    return signal < 0 ? 0 : signal;
}

Error stoppedError() { return Error("stopped: the program was asked to end"); }

void clearStopRequest() noexcept { g_signal.store(0); }

RunningWork::RunningWork() {
    const std::lock_guard lock(g_workMutex);
    ++g_running;
}

RunningWork::~RunningWork() {
    const std::lock_guard lock(g_workMutex);
    if (--g_running == 0) g_workDone.notify_all();
}

// A thread must not hold a RunningWork of its own here, or it waits for itself.
void waitForRunningWork() {
    std::unique_lock lock(g_workMutex);
    g_workDone.wait(lock, [] { return g_running == 0; });
}

}  // namespace veltro
