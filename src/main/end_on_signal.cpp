#include "main/end_on_signal.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include "base/stop_request.h"
#include "main/end_process.h"
#include "util/logger.h"

namespace veltro {
namespace {

// The handler only writes the signal's number here; a thread of ours does the rest.
int g_pipe[2] = {-1, -1};

extern "C" void onEndSignal(int signal) {
    const int saved = errno;
    const unsigned char number = static_cast<unsigned char>(signal);
    (void)!::write(g_pipe[1], &number, 1);
    errno = saved;
}

[[noreturn]] void endAfterRunningWork(int signal) {
    requestStop(signal);
    log::info("asked to end by signal {}: finishing the running work first", signal);
    waitForRunningWork();
    log::info("the running work has ended; ending with status {}", 128 + signal);
    endProcess(128 + signal);
}

}  // namespace

void endOnSignalAfterRunningWork() {
    if (g_pipe[0] >= 0 || ::pipe2(g_pipe, O_CLOEXEC) != 0) return;
    std::thread([] {
        unsigned char number = 0;
        for (;;) {
            const ssize_t got = ::read(g_pipe[0], &number, 1);
            if (got == 1) endAfterRunningWork(number);
            if (got < 0 && errno == EINTR) continue;
            return;
        }
    }).detach();
    struct sigaction action {};
    action.sa_handler = onEndSignal;
    sigemptyset(&action.sa_mask);
    // The program's own waits go on undisturbed; the thread above sees the signal.
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
}

}  // namespace veltro
