#pragma once

#include <httplib.h>

#include <memory>
#include <string>
#include <thread>

namespace veltro::test {

// A real HTTP server on 127.0.0.1 and a free port, serving on its own thread for one test.
// Register the handlers on server() before start().
class LoopbackServer {
  public:
    LoopbackServer() : LoopbackServer(std::make_unique<httplib::Server>()) {}
    // Serves with a server of a kind derived from cpp-httplib's.
    explicit LoopbackServer(std::unique_ptr<httplib::Server> server)
        : m_server(std::move(server)) {}
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    httplib::Server& server() { return *m_server; }
    // The server given to the constructor, as its own kind.
    template <typename Server>
    Server& serverAs() {
        return static_cast<Server&>(*m_server);
    }
    void start();
    int port() const { return m_port; }
    std::string url(const std::string& path = "/") const;

  private:
    std::unique_ptr<httplib::Server> m_server;
    std::thread m_thread;
    int m_port = 0;
};

}  // namespace veltro::test
