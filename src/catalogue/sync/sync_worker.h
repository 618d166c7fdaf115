#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace veltro::catalogue {

// Runs a sync on a thread of its own: once at start, then every `interval`, one at a time
// (a sync that runs longer than the interval delays the next, never overlaps it). `stop()`
// (also the destructor) wakes the thread, asks a running sync to end between sources and
// waits for it.
class SyncWorker {
  public:
    // `sync` gets a function that tells whether to stop early.
    using Sync = std::function<void(const std::function<bool()>& stopRequested)>;

    SyncWorker(Sync sync, std::chrono::minutes interval);
    ~SyncWorker();
    SyncWorker(const SyncWorker&) = delete;
    SyncWorker& operator=(const SyncWorker&) = delete;

    void stop();

  private:
    void run();

    Sync m_sync;
    std::chrono::minutes m_interval;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stopping = false;
    std::thread m_thread;
};

}  // namespace veltro::catalogue
