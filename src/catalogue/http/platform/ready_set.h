#pragma once

#include <chrono>
#include <memory>
#include <vector>

namespace veltro::catalogue {

// The system's set of sockets waited on for their next request (epoll on Linux). Where there
// is none, open() gives nothing and each idle connection keeps its worker while it waits.
class ReadySet {
  public:
    static std::unique_ptr<ReadySet> open();
    virtual ~ReadySet() = default;

    // Reports `socket` once, when it can be read or the client has closed its end; then not
    // again until it is watched again. `again`: it was watched before and is still open.
    virtual bool watchOnce(int socket, bool again) = 0;
    // The sockets reported within `timeout`; a kick() ends the wait early.
    virtual std::vector<int> wait(std::chrono::milliseconds timeout) = 0;
    virtual void kick() = 0;

    // This thread's own wake-up for lingering, reset (made on its first use; -1 if none).
    virtual int lingerHandle() = 0;
    // Waits up to `timeout` on this thread for `socket` to be readable, or until another
    // thread calls endLinger(handle); true when it is readable.
    virtual bool lingerOn(int socket, int handle, std::chrono::milliseconds timeout) = 0;
    virtual void endLinger(int handle) = 0;
};

}  // namespace veltro::catalogue
