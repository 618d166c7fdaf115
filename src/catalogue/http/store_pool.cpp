/*
 * Lends out open stores up to a limit and reuses returned ones; a lease gives its store back when
 * destroyed, so the pool must outlive its leases.
 */
#include "catalogue/http/store_pool.h"

namespace veltro::catalogue {

StorePool::StorePool(std::string url, std::size_t limit)
    : m_url(std::move(url)), m_limit(limit == 0 ? 1 : limit) {}

StorePool::Lease::~Lease() {
    if (m_store) m_pool->giveBack(std::move(m_store));
}

std::expected<StorePool::Lease, Error> StorePool::lease() {
    {
        std::unique_lock lock(m_mutex);
        // m_open counts idle and lent stores alike, so a return does not lower it. At the limit
        // this waits, with no timeout.
        m_returned.wait(lock, [&] { return !m_idle.empty() || m_open < m_limit; });
        if (!m_idle.empty()) {
            auto store = std::move(m_idle.back());
            m_idle.pop_back();
            return Lease(*this, std::move(store));
        }
        // The slot is taken under the lock, so other threads cannot pass the limit while db::open
        // runs without it; a failed open frees the slot and wakes one waiter.
        ++m_open;
    }
    auto connection = db::open(m_url);
    if (!connection) {
        std::lock_guard lock(m_mutex);
        --m_open;
        m_returned.notify_one();
        return std::unexpected(connection.error());
    }
    return Lease(*this, std::make_unique<Store>(std::move(*connection)));
}

void StorePool::giveBack(std::unique_ptr<Store> store) {
    std::lock_guard lock(m_mutex);
    m_idle.push_back(std::move(store));
    m_returned.notify_one();
}

}  // namespace veltro::catalogue
