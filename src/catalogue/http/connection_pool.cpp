#include "catalogue/http/connection_pool.h"

#include <algorithm>

namespace veltro::catalogue {
namespace {

// How often the polling worker looks for connections idle too long, at the latest.
constexpr auto kSweepEvery = std::chrono::milliseconds(250);

}  // namespace

ConnectionPool::ConnectionPool(std::size_t workers, std::size_t idleLimit,
                               std::chrono::milliseconds idleTimeout, Serve serve)
    : m_limit(workers == 0 ? 1 : workers),
      m_idleLimit(idleLimit),
      m_idleTimeout(idleTimeout),
      m_serve(std::move(serve)),
      // Without one nothing is parked: each connection keeps its worker while it waits.
      m_readySet(ReadySet::open()) {
    m_nextSweep = std::chrono::steady_clock::now() + kSweepEvery;
    for (std::size_t i = 0; i < m_limit; ++i) m_workers.emplace_back([this] { work(); });
}

ConnectionPool::~ConnectionPool() { shutdown(); }

void ConnectionPool::enqueue(std::function<void()> fn) {
    bool wakeWorker = false;
    bool wakePoller = false;
    {
        std::unique_lock lock(m_mutex);
        m_space.wait(lock, [&] { return m_acceptedWaiting < m_limit || m_stopping; });
        ++m_acceptedWaiting;
        m_queue.push_back({std::move(fn), nullptr});
        wakeWorker = m_waiting > 0;
        wakePoller = !wakeWorker && m_polling;
        callLingering();
    }
    if (wakeWorker) m_ready.notify_one();
    if (wakePoller) m_readySet->kick();
}

void ConnectionPool::shutdown() {
    if (m_shutDown) return;
    m_shutDown = true;
    {
        std::lock_guard lock(m_idleMutex);
        m_idleStopping = true;
    }
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
        callLingering();
    }
    m_ready.notify_all();
    m_space.notify_all();
    if (m_readySet) m_readySet->kick();
    for (auto& worker : m_workers) worker.join();
    // Closed outside the lock, as the map lets go of them.
    std::unordered_map<int, std::shared_ptr<Connection>> parked;
    {
        std::lock_guard lock(m_idleMutex);
        parked.swap(m_idle);
    }
}

bool ConnectionPool::linger(const Connection& connection, std::chrono::milliseconds wait) {
    if (!m_readySet) return false;
    // Reset before it is listed: a call back from now on ends this wait.
    const int handle = m_readySet->lingerHandle();
    if (handle < 0) return false;
    {
        std::lock_guard lock(m_mutex);
        if (m_stopping || workersWanted() > 0) return false;
        m_lingering.push_back(handle);
    }
    const bool came = m_readySet->lingerOn(connection.socket(), handle, wait);
    std::lock_guard lock(m_mutex);
    const auto listed = std::find(m_lingering.begin(), m_lingering.end(), handle);
    if (listed != m_lingering.end()) {
        m_lingering.erase(listed);
        return came;
    }
    // Called back: other work wants this worker more than its connection does.
    --m_called;
    return false;
}

std::size_t ConnectionPool::workersWanted() const {
    if (m_stopping) return m_lingering.size();
    const std::size_t coming = m_waiting + m_called;
    const std::size_t queued = m_queue.size() > coming ? m_queue.size() - coming : 0;
    // Someone must be left to wait on the ready set.
    return coming == 0 && !m_polling ? std::max<std::size_t>(queued, 1) : queued;
}

void ConnectionPool::callLingering() {
    for (std::size_t wanted = workersWanted(); wanted > 0 && !m_lingering.empty(); --wanted) {
        m_readySet->endLinger(m_lingering.front());
        m_lingering.pop_front();
        ++m_called;
    }
}

ConnectionPool::Parked ConnectionPool::park(const std::shared_ptr<Connection>& connection) {
    if (!m_readySet) return Parked::Full;
    std::lock_guard lock(m_idleMutex);
    if (m_idleStopping) return Parked::Stopping;
    if (m_idle.size() >= m_idleLimit) return Parked::Full;
    connection->idleUntil = std::chrono::steady_clock::now() + m_idleTimeout;
    if (!m_readySet->watchOnce(connection->socket(), connection->watched)) return Parked::Full;
    connection->watched = true;
    // Under the lock, so the poll its request ends finds it here.
    m_idle.emplace(connection->socket(), connection);
    return Parked::Yes;
}

void ConnectionPool::work() {
    for (;;) {
        Ready next;
        {
            std::unique_lock lock(m_mutex);
            for (;;) {
                if (!m_queue.empty()) {
                    next = std::move(m_queue.front());
                    m_queue.pop_front();
                    if (next.accepted) {
                        --m_acceptedWaiting;
                        m_space.notify_one();
                    }
                    callLingering();
                    break;
                }
                if (m_stopping) return;
                if (m_readySet && !m_polling) {
                    m_polling = true;
                    callLingering();
                    lock.unlock();
                    auto woken = poll();
                    lock.lock();
                    m_polling = false;
                    for (auto& ready : woken) m_queue.push_back(std::move(ready));
                    // Workers for all but the one this worker takes, and one to poll next.
                    const std::size_t wanted = std::min(m_queue.size(), m_waiting);
                    for (std::size_t i = 0; i < wanted; ++i) m_ready.notify_one();
                    continue;
                }
                ++m_waiting;
                callLingering();
                m_ready.wait(lock);
                --m_waiting;
            }
        }
        if (next.woken) {
            m_serve(std::move(next.woken));
        } else {
            next.accepted();
        }
    }
}

std::vector<ConnectionPool::Ready> ConnectionPool::poll() {
    const auto sockets = m_readySet->wait(kSweepEvery);
    std::vector<Ready> woken;
    if (!sockets.empty()) {
        std::lock_guard lock(m_idleMutex);
        for (const int socket : sockets) {
            // A request, or the client's end of the connection: serve reads which.
            auto found = m_idle.find(socket);
            if (found == m_idle.end()) continue;
            woken.push_back({{}, std::move(found->second)});
            m_idle.erase(found);
        }
    }
    closeExpired();
    return woken;
}

void ConnectionPool::closeExpired() {
    const auto now = std::chrono::steady_clock::now();
    if (now < m_nextSweep) return;
    m_nextSweep = now + kSweepEvery;
    std::vector<std::shared_ptr<Connection>> expired;
    std::lock_guard lock(m_idleMutex);
    for (auto it = m_idle.begin(); it != m_idle.end();) {
        if (it->second->idleUntil > now) {
            ++it;
            continue;
        }
        expired.push_back(std::move(it->second));
        it = m_idle.erase(it);
    }
    // `expired` closes them as it goes, after the lock (declared before it).
}

}  // namespace veltro::catalogue
