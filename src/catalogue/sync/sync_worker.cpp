/*
 * Runs the sync and then waits, over and over on one thread, until m_stopping is set under the
 * mutex.
 */
#include "catalogue/sync/sync_worker.h"

namespace veltro::catalogue {

// m_thread is declared last, so run() starts only once the other members exist.
SyncWorker::SyncWorker(Sync sync, std::chrono::minutes interval)
    : m_sync(std::move(sync)), m_interval(interval), m_thread([this] { run(); }) {}

SyncWorker::~SyncWorker() { stop(); }

void SyncWorker::stop() {
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable()) m_thread.join();
}

void SyncWorker::run() {
    const auto stopRequested = [this] {
        std::lock_guard lock(m_mutex);
        return m_stopping;
    };
    for (;;) {
        if (stopRequested()) return;
        // Called without the mutex held, since stopRequested locks it itself.
        m_sync(stopRequested);
        std::unique_lock lock(m_mutex);
        if (m_wake.wait_for(lock, m_interval, [this] { return m_stopping; })) return;
    }
}

}  // namespace veltro::catalogue
