#include "catalogue/http/connection_pool.h"

#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <array>
#include <cstdint>

namespace veltro::catalogue {
namespace {

// How often the watching thread looks for connections idle too long.
constexpr auto kSweepEvery = std::chrono::milliseconds(250);

}  // namespace

ConnectionPool::ConnectionPool(std::size_t workers, std::size_t idleLimit,
                               std::chrono::milliseconds idleTimeout, Serve serve)
    : m_limit(workers == 0 ? 1 : workers),
      m_idleLimit(idleLimit),
      m_idleTimeout(idleTimeout),
      m_serve(std::move(serve)) {
    m_epoll = epoll_create1(EPOLL_CLOEXEC);
    m_wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (m_epoll >= 0 && m_wake >= 0) {
        epoll_event event{};
        event.events = EPOLLIN;
        event.data.fd = m_wake;
        if (epoll_ctl(m_epoll, EPOLL_CTL_ADD, m_wake, &event) == 0) {
            m_watcher = std::thread([this] { watch(); });
        }
    }
    // Without a watching thread nothing is parked: park() says Full and each connection keeps
    // its worker while it waits, as cpp-httplib's own pool does.
    m_watching = m_watcher.joinable();
    for (std::size_t i = 0; i < m_limit; ++i) m_workers.emplace_back([this] { work(); });
}

ConnectionPool::~ConnectionPool() {
    shutdown();
    if (m_wake >= 0) ::close(m_wake);
    if (m_epoll >= 0) ::close(m_epoll);
}

void ConnectionPool::enqueue(std::function<void()> fn) {
    std::unique_lock lock(m_mutex);
    m_space.wait(lock, [&] { return m_acceptedWaiting < m_limit || m_stopping; });
    ++m_acceptedWaiting;
    m_jobs.push_back({std::move(fn), true});
    m_ready.notify_one();
}

void ConnectionPool::push(Job job) {
    std::lock_guard lock(m_mutex);
    m_jobs.push_back(std::move(job));
    m_ready.notify_one();
}

void ConnectionPool::shutdown() {
    if (m_shutDown) return;
    m_shutDown = true;
    {
        std::lock_guard lock(m_idleMutex);
        m_idleStopping = true;
    }
    if (m_watcher.joinable()) {
        const std::uint64_t one = 1;
        // The eventfd cannot be full: it is written once.
        [[maybe_unused]] const auto written = ::write(m_wake, &one, sizeof one);
        m_watcher.join();
    }
    // Closed outside the lock, as the map lets go of them.
    std::unordered_map<int, std::shared_ptr<Connection>> parked;
    {
        std::lock_guard lock(m_idleMutex);
        parked.swap(m_idle);
    }
    parked.clear();
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_ready.notify_all();
    m_space.notify_all();
    for (auto& worker : m_workers) worker.join();
}

ConnectionPool::Parked ConnectionPool::park(const std::shared_ptr<Connection>& connection) {
    std::lock_guard lock(m_idleMutex);
    if (!m_watching) return Parked::Full;
    if (m_idleStopping) return Parked::Stopping;
    if (m_idle.size() >= m_idleLimit) return Parked::Full;
    connection->idleUntil = std::chrono::steady_clock::now() + m_idleTimeout;
    epoll_event event{};
    event.events = EPOLLIN | EPOLLRDHUP;
    event.data.fd = connection->socket();
    if (epoll_ctl(m_epoll, EPOLL_CTL_ADD, connection->socket(), &event) != 0) return Parked::Full;
    m_idle.emplace(connection->socket(), connection);
    return Parked::Yes;
}

void ConnectionPool::work() {
    for (;;) {
        Job job;
        {
            std::unique_lock lock(m_mutex);
            m_ready.wait(lock, [&] { return !m_jobs.empty() || m_stopping; });
            if (m_jobs.empty()) return;
            job = std::move(m_jobs.front());
            m_jobs.pop_front();
            if (job.accepted) {
                --m_acceptedWaiting;
                m_space.notify_one();
            }
        }
        job.run();
    }
}

void ConnectionPool::watch() {
    std::array<epoll_event, 128> events{};
    auto nextSweep = std::chrono::steady_clock::now() + kSweepEvery;
    for (;;) {
        const int n = epoll_wait(m_epoll, events.data(), static_cast<int>(events.size()),
                                 static_cast<int>(kSweepEvery.count()));
        std::vector<std::shared_ptr<Connection>> woken;
        std::vector<std::shared_ptr<Connection>> expired;
        {
            std::lock_guard lock(m_idleMutex);
            if (m_idleStopping) return;
            for (int i = 0; i < n; ++i) {
                const int socket = events[static_cast<std::size_t>(i)].data.fd;
                auto found = m_idle.find(socket);
                if (found == m_idle.end()) continue;
                epoll_ctl(m_epoll, EPOLL_CTL_DEL, socket, nullptr);
                woken.push_back(std::move(found->second));
                m_idle.erase(found);
            }
            const auto now = std::chrono::steady_clock::now();
            if (now >= nextSweep) {
                nextSweep = now + kSweepEvery;
                for (auto it = m_idle.begin(); it != m_idle.end();) {
                    if (it->second->idleUntil > now) {
                        ++it;
                        continue;
                    }
                    epoll_ctl(m_epoll, EPOLL_CTL_DEL, it->first, nullptr);
                    expired.push_back(std::move(it->second));
                    it = m_idle.erase(it);
                }
            }
        }
        // A request, or the client's end of the connection: a worker reads which.
        for (auto& connection : woken) {
            push({[this, connection = std::move(connection)] { m_serve(connection); }, false});
        }
    }
}

}  // namespace veltro::catalogue
