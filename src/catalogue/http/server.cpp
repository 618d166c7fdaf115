#include "catalogue/http/server.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "catalogue/http/routes.h"
#include "util/logger.h"

namespace veltro::catalogue {
namespace {

// A pool of `workers` threads with a queue of as many waiting connections; when that is full
// the accept loop waits, so further clients wait in the kernel's backlog instead of costing
// a thread or memory each.
class BoundedQueue final : public httplib::TaskQueue {
  public:
    explicit BoundedQueue(std::size_t workers) : m_limit(workers) {
        for (std::size_t i = 0; i < workers; ++i) m_threads.emplace_back([this] { work(); });
    }
    ~BoundedQueue() override = default;

    void enqueue(std::function<void()> fn) override {
        std::unique_lock lock(m_mutex);
        m_space.wait(lock, [&] { return m_jobs.size() < m_limit || m_stopping; });
        m_jobs.push_back(std::move(fn));
        m_ready.notify_one();
    }

    void shutdown() override {
        {
            std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_ready.notify_all();
        m_space.notify_all();
        for (auto& thread : m_threads) thread.join();
    }

  private:
    void work() {
        for (;;) {
            std::function<void()> fn;
            {
                std::unique_lock lock(m_mutex);
                m_ready.wait(lock, [&] { return !m_jobs.empty() || m_stopping; });
                if (m_jobs.empty()) return;
                fn = std::move(m_jobs.front());
                m_jobs.pop_front();
                m_space.notify_one();
            }
            fn();
        }
    }

    std::size_t m_limit;
    std::mutex m_mutex;
    std::condition_variable m_ready;
    std::condition_variable m_space;
    std::deque<std::function<void()>> m_jobs;
    std::vector<std::thread> m_threads;
    bool m_stopping = false;
};

// The request's start, for the log line's milliseconds: cpp-httplib runs a request's
// handlers and its logger on one thread.
thread_local std::chrono::steady_clock::time_point tRequestStart;

constexpr std::string_view kExactRoutes[] = {"/app/addons/get_module_list",
                                             "/app/addons/get_list_by_module_id",
                                             "/app/addons/get_list_by_keyword",
                                             "/app/addons/get_list_by_names",
                                             "/app/addons/get_signed_url",
                                             "/adv/get_by_name",
                                             "/update/check/PC-mac",
                                             "/app/login",
                                             "/bbs/user/register.html",
                                             "/",
                                             "/group/join",
                                             "/release",
                                             "/healthz",
                                             "/metrics",
                                             "/__faults"};

}  // namespace

std::string routeLabel(std::string_view path) {
    for (auto route : kExactRoutes) {
        if (path == route) return std::string(route);
    }
    for (std::string_view prefix : {"/files/", "/covers/", "/topic/"}) {
        if (path.starts_with(prefix)) return std::string(prefix) + "*";
    }
    return "other";
}

void configureServer(httplib::Server& server, Service& service, const ServerLimits& limits) {
    const std::size_t workers = limits.maxConnections == 0 ? 1 : limits.maxConnections;
    server.new_task_queue = [workers] { return new BoundedQueue(workers); };
    server.set_payload_max_length(limits.maxBodyBytes);
    // Headers and body leave in separate writes; without this each answer on a kept-alive
    // connection waits for the client's delayed acknowledgement (about 40 ms).
    server.set_tcp_nodelay(true);
    server.set_read_timeout(limits.readTimeoutSeconds, 0);
    server.set_write_timeout(limits.writeTimeoutSeconds, 0);
    server.set_keep_alive_timeout(limits.idleTimeoutSeconds);
    // One request per connection: the client asks for that anyway, and this cpp-httplib waits
    // tens of milliseconds between requests on a kept-alive connection.
    server.set_keep_alive_max_count(1);
    server.set_pre_routing_handler([](const httplib::Request&, httplib::Response&) {
        tRequestStart = std::chrono::steady_clock::now();
        return httplib::Server::HandlerResponse::Unhandled;
    });

    registerCatalogueRoutes(server, service);
    registerAccountRoutes(server, service);
    registerNoticeRoutes(server, service);
    registerFileRoutes(server, service);
    registerPageRoutes(server, service);
    registerOperatorRoutes(server, service);
    registerFaultRoutes(server, service);

    // One line per request: the route, never the query or the body (tokens, digests, links'
    // signatures stay out).
    server.set_logger([&service](const httplib::Request& req, const httplib::Response& res) {
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - tRequestStart).count();
        const std::string route = routeLabel(req.path);
        service.metrics.request(route, res.status, seconds);
        log::info("{} {} {} {:.1f}ms", req.method, route == "other" ? route : req.path, res.status,
                  seconds * 1000);
    });
}

}  // namespace veltro::catalogue
