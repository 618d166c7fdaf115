#pragma once

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include "catalogue/http/connection.h"
#include "catalogue/http/platform/ready_set.h"

namespace veltro::catalogue {

// The threads that answer requests and the connections that wait for their next request.
//
// A newly accepted connection waits in a queue of at most `workers`; when that is full the
// accept loop waits, so further clients wait in the kernel's backlog instead of costing
// memory each. A kept-alive connection with no request to read is parked in the system's
// ready set (epoll on Linux): an idle connection holds no worker, so a front's many
// kept-alive connections cannot keep requests waiting behind them. The `workers` threads take turns
// at the ready set: one at a time waits on it and moves the connections whose requests arrived to
// the end of the same queue, in the order they came, and every worker takes its next connection
// from the front. (Threads waiting on one epoll set all at once contend for its lock in the
// kernel: that halved the rate.)
// At most `idleLimit` connections are parked; one waiting longer than `idleTimeout` is
// closed.
//
// Parking costs a busy connection a second thread's wake-up for each request, so while other
// workers are free a worker may wait a moment on its own connection instead (linger). When
// connections queue for more workers than are free, or no free worker is left to wait on the
// ready set, the longest-lingering workers are called back, as many as are wanted.
class ConnectionPool final : public httplib::TaskQueue {
  public:
    using Serve = std::function<void(std::shared_ptr<Connection>)>;

    ConnectionPool(std::size_t workers, std::size_t idleLimit,
                   std::chrono::milliseconds idleTimeout, Serve serve);
    ~ConnectionPool() override;
    ConnectionPool(const ConnectionPool&) = delete;
    ConnectionPool& operator=(const ConnectionPool&) = delete;

    // A newly accepted connection's work; waits while `workers` of them are queued.
    void enqueue(std::function<void()> fn) override;
    // Lets the workers finish what is queued, joins them and closes every parked connection.
    void shutdown() override;

    // Waits up to `wait` on this worker for `connection`'s next request while no other work
    // wants the worker; true when it came.
    bool linger(const Connection& connection, std::chrono::milliseconds wait);

    enum class Parked { Yes, Full, Stopping };
    // Leaves `connection` in the ready set until its next request arrives, when `serve` gets
    // it on a worker. Unless Yes, the caller keeps it.
    Parked park(const std::shared_ptr<Connection>& connection);

  private:
    // A connection to answer: newly accepted (cpp-httplib's job for it) or woken.
    struct Ready {
        std::function<void()> accepted;
        std::shared_ptr<Connection> woken;
    };
    void work();
    // Waits on the ready set (m_mutex not held) and returns the connections woken.
    std::vector<Ready> poll();
    void closeExpired();
    // With m_mutex held: how many more workers are wanted, and calling back lingering ones.
    std::size_t workersWanted() const;
    void callLingering();

    const std::size_t m_limit;
    const std::size_t m_idleLimit;
    const std::chrono::milliseconds m_idleTimeout;
    Serve m_serve;

    std::mutex m_mutex;
    std::condition_variable m_ready;  // a worker waiting for the queue
    std::condition_variable m_space;  // the accept loop waiting for room
    std::deque<Ready> m_queue;
    std::size_t m_acceptedWaiting = 0;
    std::size_t m_waiting = 0;    // workers waiting on m_ready
    bool m_polling = false;       // a worker is waiting on the ready set
    std::deque<int> m_lingering;  // the lingering workers' handles, longest first
    std::size_t m_called = 0;     // called back, not yet back at the queue
    bool m_stopping = false;

    // The parked connections by socket, watched by the ready set, which a kick wakes when
    // there is other work (or the pool stops); no set where the system has none.
    std::mutex m_idleMutex;
    std::unordered_map<int, std::shared_ptr<Connection>> m_idle;
    bool m_idleStopping = false;
    const std::unique_ptr<ReadySet> m_readySet;
    std::chrono::steady_clock::time_point m_nextSweep;  // the polling worker's

    std::vector<std::thread> m_workers;
    bool m_shutDown = false;
};

}  // namespace veltro::catalogue
