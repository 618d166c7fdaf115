#include "catalogue/http/connection.h"

#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace veltro::catalogue {
namespace {

// Writes gathered before they are sent: an answer's head and a small body.
constexpr std::size_t kGathered = 16 * 1024;

// `events` on the socket within `timeoutMs` (0: now); a signal does not cut the wait short.
bool ready(int socket, short events, int timeoutMs) {
    pollfd one{socket, events, 0};
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const int n = ::poll(&one, 1, timeoutMs);
        if (n > 0) return true;
        if (n == 0 || errno != EINTR) return false;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            until - std::chrono::steady_clock::now());
        timeoutMs = static_cast<int>(std::max<std::int64_t>(0, left.count()));
    }
}

// The numeric address and port, as cpp-httplib reports them.
void numericAddress(const sockaddr_storage& address, socklen_t size, std::string& ip, int& port) {
    if (address.ss_family == AF_INET) {
        port = ntohs(reinterpret_cast<const sockaddr_in&>(address).sin_port);
    } else if (address.ss_family == AF_INET6) {
        port = ntohs(reinterpret_cast<const sockaddr_in6&>(address).sin6_port);
    } else {
        return;
    }
    char host[NI_MAXHOST] = {};
    if (getnameinfo(reinterpret_cast<const sockaddr*>(&address), size, host, sizeof host, nullptr,
                    0, NI_NUMERICHOST) == 0) {
        ip = host;
    }
}

}  // namespace

Connection::~Connection() {
    ::shutdown(m_socket, SHUT_RDWR);
    ::close(m_socket);
}

bool Connection::readableWithin(std::chrono::milliseconds wait) const {
    return hasBuffered() || ready(m_socket, POLLIN, static_cast<int>(wait.count()));
}

bool ConnectionStream::is_readable() const {
    return m_connection.hasBuffered() || ready(m_connection.m_socket, POLLIN, m_readTimeoutMs);
}

bool ConnectionStream::is_writable() const {
    return ready(m_connection.m_socket, POLLOUT, m_writeTimeoutMs);
}

// cpp-httplib reads a request's head a byte at a time: the connection's buffer turns that
// into one recv per few kilobytes.
ssize_t ConnectionStream::read(char* ptr, size_t size) {
    Connection& c = m_connection;
    if (!c.hasBuffered()) {
        // The client may wait for what was written first ("100 Continue").
        if (!flush() || !is_readable()) return -1;
        ssize_t n = 0;
        do {
            n = ::recv(c.m_socket, c.m_buffer.data(), c.m_buffer.size(), 0);
        } while (n < 0 && errno == EINTR);
        if (n <= 0) return n;
        c.m_begin = 0;
        c.m_end = static_cast<std::size_t>(n);
    }
    const std::size_t taken = std::min(size, c.m_end - c.m_begin);
    std::memcpy(ptr, c.m_buffer.data() + c.m_begin, taken);
    c.m_begin += taken;
    return static_cast<ssize_t>(taken);
}

ssize_t ConnectionStream::write(const char* ptr, size_t size) {
    // Only the first write (an answer's head) waits for the next one. Anything later leaves
    // at once: a streamed body's pieces may come slowly, and each is the client's progress.
    if (!m_gathered && size <= kGathered) {
        m_gathered = true;
        m_pending.append(ptr, size);
        return static_cast<ssize_t>(size);
    }
    if (m_pending.empty()) return sendSome(ptr, size);
    // What is gathered and this piece in one call; returns how much of this piece left.
    iovec parts[2] = {{m_pending.data(), m_pending.size()}, {const_cast<char*>(ptr), size}};
    msghdr message{};
    message.msg_iov = parts;
    message.msg_iovlen = 2;
    if (!is_writable()) return -1;
    ssize_t n = 0;
    do {
        n = ::sendmsg(m_connection.m_socket, &message, MSG_NOSIGNAL);
    } while (n < 0 && errno == EINTR);
    if (n < 0) return -1;
    const auto sent = static_cast<std::size_t>(n);
    if (sent < m_pending.size()) {
        m_pending.erase(0, sent);
        return 0;  // cpp-httplib writes the rest again
    }
    const auto ofPiece = sent - m_pending.size();
    m_pending.clear();
    return static_cast<ssize_t>(ofPiece);
}

bool ConnectionStream::flush() {
    while (!m_pending.empty()) {
        const ssize_t n = sendSome(m_pending.data(), m_pending.size());
        if (n < 0) return false;
        m_pending.erase(0, static_cast<std::size_t>(n));
    }
    return true;
}

ssize_t ConnectionStream::sendSome(const char* ptr, size_t size) {
    if (!is_writable()) return -1;
    ssize_t n = 0;
    do {
        n = ::send(m_connection.m_socket, ptr, size, MSG_NOSIGNAL);
    } while (n < 0 && errno == EINTR);
    return n;
}

void ConnectionStream::learnAddresses() const {
    Connection& c = m_connection;
    if (c.m_addressesKnown) return;
    c.m_addressesKnown = true;
    sockaddr_storage address{};
    socklen_t size = sizeof address;
    if (getpeername(c.m_socket, reinterpret_cast<sockaddr*>(&address), &size) == 0) {
        numericAddress(address, size, c.m_remoteIp, c.m_remotePort);
    }
    address = {};
    size = sizeof address;
    if (getsockname(c.m_socket, reinterpret_cast<sockaddr*>(&address), &size) == 0) {
        numericAddress(address, size, c.m_localIp, c.m_localPort);
    }
}

void ConnectionStream::get_remote_ip_and_port(std::string& ip, int& port) const {
    learnAddresses();
    ip = m_connection.m_remoteIp;
    port = m_connection.m_remotePort;
}

void ConnectionStream::get_local_ip_and_port(std::string& ip, int& port) const {
    learnAddresses();
    ip = m_connection.m_localIp;
    port = m_connection.m_localPort;
}

}  // namespace veltro::catalogue
