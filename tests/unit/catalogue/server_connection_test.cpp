// What `serve` does with its connections: one per busy client, kept across many requests,
// answers sent without waiting for the client's ACK, a burst of new clients queued, and its
// port its own.
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <cerrno>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "catalogue/files/file_store.h"
#include "catalogue/http/server.h"
#include "temp_dir.h"

namespace veltro::catalogue {
namespace {

enum class Side { Listening, Accepted };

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
        configureServer(m_server, *m_service, ServerLimits{});
        auto port = bindServer(m_server, "127.0.0.1", 0);
        ASSERT_TRUE(port.has_value()) << port.error().text();
        m_port = *port;
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
        // stop() does nothing before the accept loop runs; this httplib has no other signal.
        while (!m_server.is_running()) std::this_thread::yield();
    }
    void TearDown() override {
        m_server.stop();
        if (m_thread.joinable()) m_thread.join();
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

    test::TempDir m_dir;
    std::unique_ptr<StorePool> m_pool;
    std::unique_ptr<Service> m_service;
    httplib::Server m_server;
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
