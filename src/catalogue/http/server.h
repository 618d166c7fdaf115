#pragma once

#include <httplib.h>

#include <cstddef>
#include <ctime>
#include <expected>
#include <string>

#include "base/error.h"

#include "catalogue/http/service.h"

namespace veltro::catalogue {

// What one client can make `serve` do.
struct ServerLimits {
    std::size_t maxBodyBytes = 1 << 20;
    std::size_t maxConnections = 64;  // requests served at once; more wait to be accepted
    std::time_t readTimeoutSeconds = 10;
    std::time_t writeTimeoutSeconds = 30;
    std::time_t idleTimeoutSeconds = 5;
    std::size_t requestsPerConnection = 1000;  // on one kept-alive connection
};

// Binds `server` to HOST:PORT (port 0: a free one) and returns the port. No other instance
// may share the port, answers leave without waiting for the client's ACK, and the kernel
// queues as many new connections as it allows while every worker is busy.
std::expected<int, Error> bindServer(httplib::Server& server, const std::string& host, int port);

// Sets the limits, the one-line request log and the counters on `server` and registers every
// route. `service` must outlive the server.
void configureServer(httplib::Server& server, Service& service, const ServerLimits& limits);

// The route a path is counted under: the protocol's paths as they are, downloads, covers and
// topics by their prefix, anything else as "other".
std::string routeLabel(std::string_view path);

}  // namespace veltro::catalogue
