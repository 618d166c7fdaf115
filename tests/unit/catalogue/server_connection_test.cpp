// What `serve` does with its connections: one per busy client, kept across many requests,
// a kept-alive connection waiting without a worker, a busy one keeping its worker while others
// are free, answers sent without waiting for the client's ACK, a burst of new clients queued,
// and its port its own.
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "catalogue/files/file_store.h"
#include "catalogue/http/server.h"
#include "temp_dir.h"

namespace veltro::catalogue {
namespace {

enum class Side { Listening, Accepted };

// Where a route waits until the test lets it go on (or the wait runs out).
class Gate {
  public:
    void open() {
        {
            std::lock_guard lock(m_mutex);
            m_open = true;
        }
        m_opened.notify_all();
    }
    void wait(std::chrono::seconds most) {
        std::unique_lock lock(m_mutex);
        m_opened.wait_for(lock, most, [this] { return m_open; });
    }

  private:
    std::mutex m_mutex;
    std::condition_variable m_opened;
    bool m_open = false;
};

class ServeConnections : public ::testing::Test {
  protected:
    void SetUp() override {
        m_pool = std::make_unique<StorePool>("sqlite:" + (m_dir / "catalogue.db").string(), 2);
        auto files = FileStore::open("file:" + (m_dir / "files").string());
        ASSERT_TRUE(files.has_value());
        const auto clock = [] { return std::int64_t{1'700'000'000'000}; };
        m_service = std::make_unique<Service>(
            *m_pool, std::make_unique<FileStore>(std::move(*files)),
            Accounts(AccountSettings{.cost = HashCost::Interactive}, clock),
            LinkSigner(std::string(32, 'k'), 60), "", clock);
        configureServer(m_server, *m_service, limits());
        addRoutes(m_server);
        auto port = bindServer(m_server, "127.0.0.1", 0);
        ASSERT_TRUE(port.has_value()) << port.error().text();
        m_port = *port;
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
        // stop() does nothing before the accept loop runs; this httplib has no other signal.
        while (!m_server.is_running()) std::this_thread::yield();
    }
    void TearDown() override {
        for (int fd : m_raw) ::close(fd);
        m_server.stop();
        if (m_thread.joinable()) m_thread.join();
    }
    virtual ServerLimits limits() const { return ServerLimits{}; }
    virtual void addRoutes(HttpServer&) {}

    // A plain socket connected to the server, closed at the end of the test.
    int connectRaw() {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(m_port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        m_raw.push_back(fd);
        return fd;
    }
    // What the server sends on `fd` until it has sent `answers` whole answers to /healthz
    // (each ends with its body "ok") or closes; empty after 10 s of silence.
    static std::string readAnswers(int fd, int answers) {
        std::string got;
        char buffer[4096];
        auto count = [&] {
            int n = 0;
            for (auto at = got.find("\r\n\r\nok"); at != std::string::npos;
                 at = got.find("\r\n\r\nok", at + 1)) {
                ++n;
            }
            return n;
        };
        while (count() < answers) {
            pollfd one{fd, POLLIN, 0};
            if (::poll(&one, 1, 10'000) != 1) return "";
            const auto n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0) break;
            got.append(buffer, static_cast<std::size_t>(n));
        }
        return got;
    }

    // The server's own sockets on its port: the listening one has no peer.
    std::vector<int> sockets(Side side) const {
        std::vector<int> found;
        for (int fd = 0; fd < 4096; ++fd) {
            sockaddr_in own{}, peer{};
            socklen_t ownSize = sizeof own, peerSize = sizeof peer;
            if (getsockname(fd, reinterpret_cast<sockaddr*>(&own), &ownSize) != 0) continue;
            if (own.sin_family != AF_INET || ntohs(own.sin_port) != m_port) continue;
            const bool connected =
                getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerSize) == 0;
            if (connected == (side == Side::Accepted)) found.push_back(fd);
        }
        return found;
    }

    std::vector<int> m_raw;
    test::TempDir m_dir;
    std::unique_ptr<StorePool> m_pool;
    std::unique_ptr<Service> m_service;
    HttpServer m_server;
    std::thread m_thread;
    int m_port = 0;
};

TEST_F(ServeConnections, KeepsOneConnectionForManyRequests) {
    httplib::Client client("127.0.0.1", m_port);
    client.set_keep_alive(true);
    // The server says "Connection: close" on the answer after which it closes.
    std::vector<std::string> after;
    for (int i = 0; i < 20; ++i) {
        auto res = client.Get("/healthz");
        ASSERT_TRUE(res);
        after.push_back(res->get_header_value("Connection") == "close" ? "closed" : "kept");
    }
    EXPECT_EQ(after, std::vector<std::string>(20, "kept"));
}

TEST_F(ServeConnections, AnswersRequestsSentBeforeTheirAnswers) {
    const int fd = connectRaw();
    const std::string two =
        "GET /healthz HTTP/1.1\r\nHost: t\r\n\r\nGET /healthz HTTP/1.1\r\nHost: t\r\n\r\n";
    ASSERT_EQ(::send(fd, two.data(), two.size(), 0), static_cast<ssize_t>(two.size()));
    const std::string answers = readAnswers(fd, 2);
    EXPECT_EQ(answers.find("HTTP/1.1 200 OK"), 0u) << answers;
    EXPECT_NE(answers.find("HTTP/1.1 200 OK", 1), std::string::npos) << answers;
}

TEST_F(ServeConnections, SendsContinueBeforeWaitingForTheBody) {
    const int fd = connectRaw();
    const std::string body = "names=Foo-1";
    const std::string head =
        "POST /app/addons/get_list_by_names HTTP/1.1\r\nHost: t\r\n"
        "Content-Type: application/x-www-form-urlencoded\r\nExpect: 100-continue\r\n"
        "Content-Length: " +
        std::to_string(body.size()) + "\r\n\r\n";
    ASSERT_EQ(::send(fd, head.data(), head.size(), 0), static_cast<ssize_t>(head.size()));
    // The client sends its body only once told to: the interim answer must not wait for it.
    const std::string interim = "HTTP/1.1 100 Continue\r\n\r\n";
    std::string got;
    while (got.size() < interim.size()) {
        pollfd one{fd, POLLIN, 0};
        ASSERT_EQ(::poll(&one, 1, 10'000), 1) << "no interim answer, got: " << got;
        char buffer[256];
        const auto n = ::recv(fd, buffer, sizeof buffer, 0);
        ASSERT_GT(n, 0);
        got.append(buffer, static_cast<std::size_t>(n));
    }
    EXPECT_EQ(got.substr(0, interim.size()), interim);
    ASSERT_EQ(::send(fd, body.data(), body.size(), 0), static_cast<ssize_t>(body.size()));
    pollfd one{fd, POLLIN, 0};
    if (got.size() == interim.size()) {
        ASSERT_EQ(::poll(&one, 1, 10'000), 1);
    }
    char buffer[4096];
    const auto n = ::recv(fd, buffer, sizeof buffer, 0);
    ASSERT_GT(n, 0);
    got.append(buffer, static_cast<std::size_t>(n));
    EXPECT_EQ(got.substr(interim.size(), 9), "HTTP/1.1 ") << got;
}

// One request thread and an idle timeout longer than any client here waits.
class ServeConnectionsOnOneWorker : public ServeConnections {
  protected:
    ServerLimits limits() const override {
        ServerLimits one;
        one.maxConnections = 1;
        one.idleTimeoutSeconds = 60;
        return one;
    }
};

TEST_F(ServeConnectionsOnOneWorker, AKeptAliveConnectionWaitingHoldsNoWorker) {
    httplib::Client idle("127.0.0.1", m_port);
    idle.set_keep_alive(true);
    ASSERT_TRUE(idle.Get("/healthz"));
    // The first client's connection stays open, waiting for its next request; a thread per
    // connection would keep the one worker for it until the idle timeout.
    for (int i = 0; i < 3; ++i) {
        httplib::Client other("127.0.0.1", m_port);
        other.set_read_timeout(20, 0);
        auto res = other.Get("/healthz");
        ASSERT_TRUE(res) << "client " << i << " got no answer";
        EXPECT_EQ(res->status, 200);
    }
    // Its next request is answered on the same connection.
    auto again = idle.Get("/healthz");
    ASSERT_TRUE(again);
    EXPECT_EQ(again->get_header_value("Connection"), "");
    EXPECT_EQ(sockets(Side::Accepted).size(), 1u);
}

TEST_F(ServeConnectionsOnOneWorker, ManyWaitingConnectionsAreAnsweredInTurn) {
    std::vector<int> clients;
    for (int i = 0; i < 20; ++i) clients.push_back(connectRaw());
    const std::string request = "GET /healthz HTTP/1.1\r\nHost: t\r\n\r\n";
    for (int round = 0; round < 3; ++round) {
        for (int fd : clients) {
            ASSERT_EQ(::send(fd, request.data(), request.size(), 0),
                      static_cast<ssize_t>(request.size()));
        }
        for (int fd : clients) {
            SCOPED_TRACE("round " + std::to_string(round));
            EXPECT_EQ(readAnswers(fd, 1).find("HTTP/1.1 200 OK"), 0u);
        }
    }
}

// Two request threads that linger on their connections far longer than any test here waits,
// and a route that holds its worker until the test lets it go.
class ServeConnectionsLingering : public ServeConnections {
  protected:
    ServerLimits limits() const override {
        ServerLimits lingering;
        lingering.maxConnections = 2;
        lingering.lingerMilliseconds = 60'000;
        return lingering;
    }
    void addRoutes(HttpServer& server) override {
        server.Get("/thread", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(
                std::to_string(std::hash<std::thread::id>{}(std::this_thread::get_id())),
                "text/plain");
        });
        server.Get("/hold", [this](const httplib::Request&, httplib::Response& res) {
            m_held.wait(std::chrono::seconds(30));
            res.set_content("ok", "text/plain");
        });
    }
    void TearDown() override {
        m_held.open();
        ServeConnections::TearDown();
    }

    Gate m_held;
};

TEST_F(ServeConnectionsLingering, ABusyConnectionKeepsItsWorkerWhileAnotherIsFree) {
    httplib::Client client("127.0.0.1", m_port);
    client.set_keep_alive(true);
    std::vector<std::string> threads;
    for (int i = 0; i < 10; ++i) {
        auto res = client.Get("/thread");
        ASSERT_TRUE(res);
        threads.push_back(res->body);
    }
    EXPECT_EQ(threads, std::vector<std::string>(10, threads.front()));
}

TEST_F(ServeConnectionsLingering, CallsALingeringWorkerBackWhenAnotherConnectionWaits) {
    const std::string healthz = "GET /healthz HTTP/1.1\r\nHost: t\r\n\r\n";
    const std::string hold = "GET /hold HTTP/1.1\r\nHost: t\r\n\r\n";
    // One worker answers and lingers on the first connection, the other is held by the
    // second: the third is answered only if the lingering worker comes back for it.
    const int first = connectRaw();
    ASSERT_EQ(::send(first, healthz.data(), healthz.size(), 0),
              static_cast<ssize_t>(healthz.size()));
    ASSERT_EQ(readAnswers(first, 1).find("HTTP/1.1 200 OK"), 0u);
    const int held = connectRaw();
    ASSERT_EQ(::send(held, hold.data(), hold.size(), 0), static_cast<ssize_t>(hold.size()));
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE("client " + std::to_string(i));
        const int third = connectRaw();
        ASSERT_EQ(::send(third, healthz.data(), healthz.size(), 0),
                  static_cast<ssize_t>(healthz.size()));
        EXPECT_EQ(readAnswers(third, 1).find("HTTP/1.1 200 OK"), 0u);
    }
    // And the first connection's next request still has its answer.
    ASSERT_EQ(::send(first, healthz.data(), healthz.size(), 0),
              static_cast<ssize_t>(healthz.size()));
    EXPECT_EQ(readAnswers(first, 1).find("HTTP/1.1 200 OK"), 0u);
}

// Idle connections closed after a second.
class ServeConnectionsIdleBriefly : public ServeConnections {
  protected:
    ServerLimits limits() const override {
        ServerLimits brief;
        brief.maxConnections = 2;
        brief.idleTimeoutSeconds = 1;
        return brief;
    }
};

TEST_F(ServeConnectionsIdleBriefly, ClosesAConnectionIdleLongerThanTheTimeout) {
    const int fd = connectRaw();
    const std::string request = "GET /healthz HTTP/1.1\r\nHost: t\r\n\r\n";
    ASSERT_EQ(::send(fd, request.data(), request.size(), 0), static_cast<ssize_t>(request.size()));
    ASSERT_EQ(readAnswers(fd, 1).find("HTTP/1.1 200 OK"), 0u);
    // Nothing more is sent: the server closes its end, which reads as the end of the stream.
    pollfd one{fd, POLLIN, 0};
    ASSERT_EQ(::poll(&one, 1, 10'000), 1);
    char byte = 0;
    EXPECT_EQ(::recv(fd, &byte, 1, 0), 0);
}

TEST_F(ServeConnections, SendsAnswersWithoutWaitingForTheClientsAck) {
    httplib::Client client("127.0.0.1", m_port);
    client.set_keep_alive(true);
    ASSERT_TRUE(client.Get("/healthz"));
    // The answer has come, so the kept-alive connection is open on the server's side.
    const auto accepted = sockets(Side::Accepted);
    ASSERT_EQ(accepted.size(), 1u);
    int noDelay = 0;
    socklen_t size = sizeof noDelay;
    ASSERT_EQ(getsockopt(accepted[0], IPPROTO_TCP, TCP_NODELAY, &noDelay, &size), 0);
    EXPECT_NE(noDelay, 0);
}

#ifdef __linux__
TEST_F(ServeConnections, QueuesABurstOfNewClients) {
    const auto listening = sockets(Side::Listening);
    ASSERT_EQ(listening.size(), 1u);
    // Linux reports a listening socket's backlog in tcpi_sacked.
    tcp_info info{};
    socklen_t size = sizeof info;
    ASSERT_EQ(getsockopt(listening[0], IPPROTO_TCP, TCP_INFO, &info, &size), 0);
    EXPECT_GE(info.tcpi_sacked, 128u);
}
#endif

TEST_F(ServeConnections, RefusesASecondServerOnItsPort) {
    httplib::Server second;
    auto bound = bindServer(second, "127.0.0.1", m_port);
    ASSERT_FALSE(bound.has_value());
    EXPECT_EQ(bound.error().text(), "cannot listen on 127.0.0.1:" + std::to_string(m_port));
}

}  // namespace
}  // namespace veltro::catalogue

namespace veltro::catalogue {
namespace {

// A body streamed in pieces that come slowly, as a download from a slow store does.
class ServeStreamedAnswers : public ServeConnections {
  protected:
    void addRoutes(HttpServer& server) override {
        server.Get("/pieces", [this](const httplib::Request&, httplib::Response& res) {
            res.set_content_provider(10, "text/plain",
                                     [this](size_t offset, size_t, httplib::DataSink& sink) {
                                         if (offset == 0) {
                                             sink.write("first", 5);
                                             return true;
                                         }
                                         m_firstSeen.wait(std::chrono::seconds(5));
                                         sink.write("later", 5);
                                         return true;
                                     });
        });
    }
    void TearDown() override {
        m_firstSeen.open();
        ServeConnections::TearDown();
    }

    Gate m_firstSeen;
};

TEST_F(ServeStreamedAnswers, SendsEachPieceAsItComes) {
    const int fd = connectRaw();
    const std::string request = "GET /pieces HTTP/1.1\r\nHost: t\r\n\r\n";
    ASSERT_EQ(::send(fd, request.data(), request.size(), 0), static_cast<ssize_t>(request.size()));
    // The first piece arrives while the second is still to come.
    std::string got;
    char buffer[4096];
    while (got.find("first") == std::string::npos) {
        pollfd one{fd, POLLIN, 0};
        ASSERT_EQ(::poll(&one, 1, 3000), 1) << "nothing more after: " << got;
        const auto n = ::recv(fd, buffer, sizeof buffer, 0);
        ASSERT_GT(n, 0);
        got.append(buffer, static_cast<std::size_t>(n));
    }
    EXPECT_EQ(got.find("later"), std::string::npos);
    m_firstSeen.open();
    while (got.find("later") == std::string::npos) {
        pollfd one{fd, POLLIN, 0};
        ASSERT_EQ(::poll(&one, 1, 3000), 1) << got;
        const auto n = ::recv(fd, buffer, sizeof buffer, 0);
        ASSERT_GT(n, 0);
        got.append(buffer, static_cast<std::size_t>(n));
    }
    EXPECT_EQ(got.find("HTTP/1.1 200 OK"), 0u) << got;
}

}  // namespace
}  // namespace veltro::catalogue
