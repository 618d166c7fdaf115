#include "stop_signals.h"

#include <signal.h>

#include "base/stop_request.h"

namespace veltro::tool {
namespace {

extern "C" void onStopSignal(int signal) { requestStop(signal); }

}  // namespace

void stopOnSignals() {
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    // No SA_RESTART: a wait for the AddOns folder's lock is cut short and sees the request.
    action.sa_flags = 0;
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
}

std::optional<int> stoppedStatus() {
    const int signal = stopSignal();
    if (signal == 0) return std::nullopt;
    return 128 + signal;
}

}  // namespace veltro::tool
