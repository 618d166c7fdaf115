#pragma once

#include <sys/types.h>

#include <condition_variable>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/error.h"

namespace veltro {

struct ChildCommand {
    std::string program;  // an absolute path: no PATH look-up here
    std::vector<std::string> args;
    std::string logFile;  // standard output and error, appended; standard input is /dev/null
    // When not empty, the child also gets "<pipeOption> FD": the read end of a pipe whose
    // write end only this process holds, so it reads end-of-file once this process is gone.
    std::string pipeOption;
};

// A child process that lives as long as this process at most. It is forked by a thread of
// its own that stays for the child's life (a death signal set at spawn follows the thread
// that forked, so a short-lived caller's thread must not be the one), and on Linux is sent
// SIGTERM when this process ends, a kill -9 included; everywhere it may also watch the pipe.
// Destroying the handle ends the child: SIGTERM, and SIGKILL when it has not ended 5 s later.
class ChildProcess {
  public:
    // Starts the command; fails when it cannot be started (the program missing or not
    // executable, the log file not writable), with the reason.
    static std::expected<std::unique_ptr<ChildProcess>, Error> start(const ChildCommand& command);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const { return m_pid; }
    // The wait status once it has ended, nothing while it runs.
    std::optional<int> waitStatus() const;

  private:
    // What the forking thread tells start(): the child's pid, or why it did not start.
    struct Spawned {
        pid_t pid = -1;
        int error = 0;  // errno of the failed fork or exec
    };

    ChildProcess() = default;
    void keep(pid_t pid);

    pid_t m_pid = -1;
    int m_pipeWrite = -1;
    std::thread m_keeper;
    mutable std::mutex m_mutex;
    std::condition_variable m_ended;
    std::optional<Spawned> m_spawned;
    std::optional<int> m_status;
};

// "exit status N" or "signal N" for a wait status.
std::string describeWaitStatus(int status);

}  // namespace veltro
