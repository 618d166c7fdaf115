#include "catalogue/http/server.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <thread>

#include "catalogue/http/connection_pool.h"
#include "catalogue/http/routes.h"
#include "util/logger.h"

namespace veltro::catalogue {
namespace {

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

HttpServer::HttpServer() {
    new_task_queue = [this] {
        auto* pool = new ConnectionPool(
            m_workers, m_idle, std::chrono::seconds(keep_alive_timeout_sec_),
            [this](std::shared_ptr<Connection> connection) { serve(std::move(connection)); });
        m_pool = pool;
        return pool;
    };
}

void HttpServer::setConnections(std::size_t workers, std::size_t idle,
                                std::chrono::milliseconds linger) {
    m_workers = workers == 0 ? 1 : workers;
    m_idle = idle;
    m_linger = linger;
}

bool HttpServer::process_and_close_socket(socket_t sock) {
    serve(std::make_shared<Connection>(sock));
    return true;
}

void HttpServer::serve(std::shared_ptr<Connection> connection) {
    // A new connection, or one its next request woke. After each answer it stays on this
    // worker only while no other connection wants one (ConnectionPool::linger); else it goes
    // back to the epoll set, even when its next request is there already, so it queues behind
    // the others.
    bool ready = connection->readableNow();
    // stop() closes the listening socket first: then every connection closes after the
    // request it is answering.
    while (svr_sock_ != INVALID_SOCKET) {
        if (!ready) {
            switch (m_pool->park(connection)) {
                case ConnectionPool::Parked::Yes:
                    return;  // another worker may have it already
                case ConnectionPool::Parked::Stopping:
                    return;
                case ConnectionPool::Parked::Full:
                    if (!awaitRequest(*connection)) return;
                    break;
            }
        }
        ConnectionStream stream(*connection, read_timeout_sec_, write_timeout_sec_);
        // The last request a connection may have is answered with "Connection: close".
        const bool last = connection->served + 1 >= keep_alive_max_count_;
        bool closedByClient = false;
        const bool answered = process_request(stream, last, closedByClient, nullptr);
        const bool sent = stream.flush();
        ++connection->served;
        if (!answered || !sent || closedByClient || last) return;
        ready = connection->hasBuffered() || m_pool->linger(*connection, m_linger);
    }
}

bool HttpServer::awaitRequest(const Connection& connection) const {
    // In short waits, so that a stopping server is not held up by an idle client.
    const auto until =
        std::chrono::steady_clock::now() + std::chrono::seconds(keep_alive_timeout_sec_);
    while (svr_sock_ != INVALID_SOCKET && std::chrono::steady_clock::now() < until) {
        if (connection.readableWithin(std::chrono::milliseconds(100))) return true;
    }
    return false;
}

std::string routeLabel(std::string_view path) {
    for (auto route : kExactRoutes) {
        if (path == route) return std::string(route);
    }
    for (std::string_view prefix : {"/files/", "/covers/", "/topic/"}) {
        if (path.starts_with(prefix)) return std::string(prefix) + "*";
    }
    return "other";
}

std::expected<int, Error> bindServer(httplib::Server& server, const std::string& host, int port) {
    auto listening = std::make_shared<socket_t>(INVALID_SOCKET);
    server.set_socket_options([listening](socket_t sock) {
        const int yes = 1;
        // SO_REUSEADDR lets a restarted serve bind over its last run's closing connections.
        // Not SO_REUSEPORT, cpp-httplib's default: with it a second serve on the same port
        // starts without a word and takes a share of the clients.
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        // A large answer leaves in several writes (connection.h gathers only small ones).
        // With Nagle's algorithm each waits for the client's delayed ACK of the last, some
        // 40 ms an answer. Accepted
        // connections inherit the option from the listening socket (this httplib's
        // set_tcp_nodelay does not reach a server's sockets).
        setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
        *listening = sock;  // the last socket tried is the one bound
    });
    const std::string where = host + ":" + std::to_string(port);
    const int bound = port == 0                         ? server.bind_to_any_port(host)
                      : server.bind_to_port(host, port) ? port
                                                        : -1;
    if (bound <= 0) return std::unexpected(Error("cannot listen on " + where));
    // This httplib listens with a backlog of 5: a burst of new connections beyond that is
    // dropped by the kernel and the clients try again a second later. Listening again on the
    // bound socket only sets the backlog.
    if (::listen(*listening, SOMAXCONN) != 0) {
        return std::unexpected(Error("cannot listen on " + where + ": " + std::strerror(errno)));
    }
    return bound;
}

void configureServer(HttpServer& server, Service& service, const ServerLimits& limits) {
    server.setConnections(limits.maxConnections, limits.idleConnections,
                          std::chrono::milliseconds(limits.lingerMilliseconds));
    server.set_payload_max_length(limits.maxBodyBytes);
    server.set_read_timeout(limits.readTimeoutSeconds, 0);
    server.set_write_timeout(limits.writeTimeoutSeconds, 0);
    server.set_keep_alive_timeout(limits.idleTimeoutSeconds);
    // cpp-httplib closes a kept-alive connection after 5 requests by default, so a busy
    // client pays a new connection every few requests; the idle timeout above still frees
    // the worker of a client that stops asking.
    server.set_keep_alive_max_count(limits.requestsPerConnection);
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

    // Counted before the answer is written, so a client that has its answer finds it counted
    // (the logger below runs only once the whole answer is written).
    server.set_post_routing_handler([&service](const httplib::Request& req,
                                               const httplib::Response& res) {
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - tRequestStart).count();
        service.metrics.request(routeLabel(req.path), res.status, seconds);
    });
    // One line per request: the route, never the query or the body (tokens, digests, links'
    // signatures stay out).
    server.set_logger([](const httplib::Request& req, const httplib::Response& res) {
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - tRequestStart).count();
        const std::string route = routeLabel(req.path);
        log::info("{} {} {} {:.1f}ms", req.method, route == "other" ? route : req.path, res.status,
                  seconds * 1000);
    });
}

}  // namespace veltro::catalogue
