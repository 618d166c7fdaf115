#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace veltro::test {

// Holds back loopback handlers that play a server gone quiet, until the test lets them go.
// Open it before the server stops: the server waits for its handlers to return.
class ReleaseGate {
  public:
    void open() {
        std::lock_guard lock(m_mutex);
        m_open = true;
        m_changed.notify_all();
    }
    void wait() {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_open; });
    }
    // Waits up to `timeout`; true when the gate opened meanwhile. Paces a slow server
    // without keeping it from stopping.
    bool waitFor(std::chrono::milliseconds timeout) {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, timeout, [this] { return m_open; });
    }

  private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_open = false;
};

}  // namespace veltro::test
