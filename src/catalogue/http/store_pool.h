#pragma once

#include <condition_variable>
#include <expected>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/error.h"
#include "catalogue/store/store.h"

namespace veltro::catalogue {

// Stores over connections to one database, lent to one request at a time. At most `limit`
// are open; a request beyond that waits for one to come back.
class StorePool {
  public:
    StorePool(std::string url, std::size_t limit);

    class Lease {
      public:
        Lease(StorePool& pool, std::unique_ptr<Store> store)
            : m_pool(&pool), m_store(std::move(store)) {}
        Lease(Lease&&) = default;
        Lease& operator=(Lease&&) = default;
        ~Lease();
        Store& operator*() { return *m_store; }
        Store* operator->() { return m_store.get(); }

      private:
        StorePool* m_pool;
        std::unique_ptr<Store> m_store;
    };

    std::expected<Lease, Error> lease();

  private:
    void giveBack(std::unique_ptr<Store> store);

    std::string m_url;
    std::size_t m_limit;
    std::mutex m_mutex;
    std::condition_variable m_returned;
    std::vector<std::unique_ptr<Store>> m_idle;
    std::size_t m_open = 0;
};

}  // namespace veltro::catalogue
