#pragma once

#include <httplib.h>

#include <string>
#include <thread>

namespace veltro::test {

// A real HTTP server on 127.0.0.1 and a free port, serving on its own thread for one test.
// Register the handlers on server() before start().
class LoopbackServer {
  public:
    LoopbackServer() = default;
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    httplib::Server& server() { return m_server; }
    void start();
    int port() const { return m_port; }
    std::string url(const std::string& path = "/") const;

  private:
    httplib::Server m_server;
    std::thread m_thread;
    int m_port = 0;
};

}  // namespace veltro::test
