#pragma once

#include <httplib.h>

#include <chrono>
#include <cstddef>
#include <ctime>
#include <expected>
#include <memory>
#include <string>

#include "base/error.h"

#include "catalogue/http/connection.h"
#include "catalogue/http/service.h"

namespace veltro::catalogue {

// What one client can make `serve` do.
struct ServerLimits {
    std::size_t maxBodyBytes = 1 << 20;
    std::size_t maxConnections = 64;  // requests served at once; more wait to be accepted
    // Kept-alive connections waiting for their next request without a thread; beyond that
    // a waiting connection keeps its thread.
    std::size_t idleConnections = 512;
    // How long a worker, while others are free, waits on a connection for its next request
    // before it parks it: a busy client's next request follows within a round trip.
    int lingerMilliseconds = 2;
    std::time_t readTimeoutSeconds = 10;
    std::time_t writeTimeoutSeconds = 30;
    std::time_t idleTimeoutSeconds = 5;
    std::size_t requestsPerConnection = 1000;  // on one kept-alive connection
};

class ConnectionPool;

// cpp-httplib's server, answering on a pool of threads where a kept-alive connection holds
// a thread only while it has a request to answer (connection_pool.h), not while it waits for
// the next one.
class HttpServer final : public httplib::Server {
  public:
    HttpServer();
    // `workers` threads answer; at most `idle` connections wait for a request without one;
    // a worker lingers up to `linger` on its connection (ConnectionPool::linger).
    void setConnections(std::size_t workers, std::size_t idle, std::chrono::milliseconds linger);

  private:
    bool process_and_close_socket(socket_t sock) override;
    // Answers the request the connection has, then parks it until its next one (answering at
    // once what the client sent ahead, or what comes while it lingers).
    void serve(std::shared_ptr<Connection> connection);
    // Waits on this thread for the next request, as cpp-httplib does: false when none came.
    bool awaitRequest(const Connection& connection) const;

    std::size_t m_workers = 64;
    std::size_t m_idle = 512;
    std::chrono::milliseconds m_linger{2};
    // The running accept loop's pool; only its own workers use it.
    ConnectionPool* m_pool = nullptr;
};

// Binds `server` to HOST:PORT (port 0: a free one) and returns the port. No other instance
// may share the port, answers leave without waiting for the client's ACK, and the kernel
// queues as many new connections as it allows while every worker is busy.
std::expected<int, Error> bindServer(httplib::Server& server, const std::string& host, int port);

// Sets the limits, the one-line request log and the counters on `server` and registers every
// route. `service` must outlive the server.
void configureServer(HttpServer& server, Service& service, const ServerLimits& limits);

// The route a path is counted under: the protocol's paths as they are, downloads, covers and
// topics by their prefix, anything else as "other".
std::string routeLabel(std::string_view path);

}  // namespace veltro::catalogue
