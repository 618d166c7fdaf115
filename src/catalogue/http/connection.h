#pragma once

#include <httplib.h>

#include <array>
#include <chrono>
#include <cstddef>
#include <ctime>
#include <string>

namespace veltro::catalogue {

// One accepted client connection, kept across its requests and across the times it waits
// idle without a thread: its socket (closed with it), the bytes read past the last request,
// and how many requests it has had.
class Connection {
  public:
    explicit Connection(int socket) : m_socket(socket) {}
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    int socket() const { return m_socket; }
    // Bytes already read that no request has taken yet (a client sending its next request
    // before the answer to the last one).
    bool hasBuffered() const { return m_begin < m_end; }
    // A request can be read without waiting, or within `wait`.
    bool readableNow() const { return readableWithin(std::chrono::milliseconds(0)); }
    bool readableWithin(std::chrono::milliseconds wait) const;

    std::size_t served = 0;
    // When, waiting idle, it is closed.
    std::chrono::steady_clock::time_point idleUntil;
    // In the pool's epoll set (disarmed while a worker has it).
    bool watched = false;

  private:
    friend class ConnectionStream;
    int m_socket;
    std::array<char, 4096> m_buffer{};
    std::size_t m_begin = 0;
    std::size_t m_end = 0;
    // The peer's and our address, asked of the socket once.
    bool m_addressesKnown = false;
    std::string m_remoteIp, m_localIp;
    int m_remotePort = 0, m_localPort = 0;
};

// One request's view of a Connection for cpp-httplib: reads and writes that give up after
// the server's timeouts, as cpp-httplib's own socket stream does. The first write (the
// answer's head) is held until the next one, a flush() or a read that would wait: an
// answer's head and body are one send, one TCP segment for a small answer, and wake the
// client once. Later writes leave as they come, so a streamed body is never held back.
class ConnectionStream final : public httplib::Stream {
  public:
    ConnectionStream(Connection& connection, std::time_t readTimeoutSeconds,
                     std::time_t writeTimeoutSeconds)
        : m_connection(connection),
          m_readTimeoutMs(static_cast<int>(readTimeoutSeconds * 1000)),
          m_writeTimeoutMs(static_cast<int>(writeTimeoutSeconds * 1000)) {}

    bool is_readable() const override;
    bool is_writable() const override;
    ssize_t read(char* ptr, size_t size) override;
    ssize_t write(const char* ptr, size_t size) override;
    void get_remote_ip_and_port(std::string& ip, int& port) const override;
    void get_local_ip_and_port(std::string& ip, int& port) const override;
    socket_t socket() const override { return m_connection.socket(); }
    // Sends what the writes gathered: false when the client does not take it in time.
    bool flush();

  private:
    void learnAddresses() const;
    ssize_t sendSome(const char* ptr, size_t size);

    Connection& m_connection;
    int m_readTimeoutMs;
    int m_writeTimeoutMs;
    std::string m_pending;
    bool m_gathered = false;  // the first write has been held
};

}  // namespace veltro::catalogue
