#include "loopback_server.h"

#include <stdexcept>

namespace veltro::test {

LoopbackServer::~LoopbackServer() {
    m_server->stop();
    if (m_thread.joinable()) m_thread.join();
}

void LoopbackServer::start() {
    m_port = m_server->bind_to_any_port("127.0.0.1");
    if (m_port <= 0) throw std::runtime_error("cannot bind a loopback port");
    // The socket already listens, so connections queue until the accept loop runs.
    m_thread = std::thread([this] { m_server->listen_after_bind(); });
    // stop() is a no-op until the accept loop has started, so a server stopped at once
    // would never end; this httplib has no readiness signal to wait on instead.
    while (!m_server->is_running()) std::this_thread::yield();
}

std::string LoopbackServer::url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(m_port) + path;
}

}  // namespace veltro::test
