#pragma once

#include <httplib.h>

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

namespace veltro::catalogue {

// The threads that answer requests and the connections that wait for their next request.
//
// `workers` threads take the queued work in turn. A newly accepted connection waits in a
// queue of at most `workers`; when that is full the accept loop waits, so further clients
// wait in the kernel's backlog instead of costing memory each. A kept-alive connection with
// no request to read is parked: one thread watches every parked connection (epoll) and queues
// it again as soon as its next request arrives, so an idle connection holds no worker and a
// front's many kept-alive connections cannot keep requests waiting behind them. At most
// `idleLimit` connections are parked; one waiting longer than `idleTimeout` is closed.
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
    // Closes every parked connection, lets the workers finish what is queued and joins them.
    void shutdown() override;

    enum class Parked { Yes, Full, Stopping };
    // Hands `connection` to the watching thread until its next request arrives, when `serve`
    // gets it on a worker. Unless Yes, the caller keeps it.
    Parked park(const std::shared_ptr<Connection>& connection);

  private:
    struct Job {
        std::function<void()> run;
        bool accepted = false;  // counts against the accept loop's limit
    };
    void work();
    void watch();
    void push(Job job);

    const std::size_t m_limit;
    const std::size_t m_idleLimit;
    const std::chrono::milliseconds m_idleTimeout;
    Serve m_serve;

    std::mutex m_mutex;
    std::condition_variable m_ready;
    std::condition_variable m_space;
    std::deque<Job> m_jobs;
    std::size_t m_acceptedWaiting = 0;
    bool m_stopping = false;
    std::vector<std::thread> m_workers;

    // The parked connections by socket, and the epoll set watching them.
    std::mutex m_idleMutex;
    std::unordered_map<int, std::shared_ptr<Connection>> m_idle;
    bool m_watching = false;
    bool m_idleStopping = false;
    int m_epoll = -1;
    int m_wake = -1;  // an eventfd that ends the watching thread's wait
    std::thread m_watcher;
    bool m_shutDown = false;
};

}  // namespace veltro::catalogue
