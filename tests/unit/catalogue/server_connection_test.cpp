// What `serve` does with its connections: one per busy client, kept across many requests,
// answers sent without waiting for the client's ACK, and its port its own.
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <memory>
#include <string>
#include <vector>

#include "catalogue/http/server.h"
#include "loopback_server.h"
#include "temp_dir.h"

namespace veltro::catalogue {
namespace {

class ServeConnections : public ::testing::Test {
  protected:
    void SetUp() override {
        m_pool = std::make_unique<StorePool>("sqlite:" + (m_dir / "catalogue.db").string(), 2);
        auto files = FileStore::open("file:" + (m_dir / "files").string());
        ASSERT_TRUE(files.has_value());
        const auto clock = [] { return std::int64_t{1'700'000'000'000}; };
        m_service = std::make_unique<Service>(
            *m_pool, std::move(*files),
            Accounts(AccountSettings{.cost = HashCost::Interactive}, clock),
            LinkSigner(std::string(32, 'k'), 60), "", clock);
        setListenOptions(m_server.server());
        configureServer(m_server.server(), *m_service, ServerLimits{});
        m_server.start();
    }

    // The server's ends of the connections to its port: sockets whose own port is the
    // server's and that have a peer.
    std::vector<int> acceptedSockets() const {
        std::vector<int> found;
        for (int fd = 0; fd < 4096; ++fd) {
            sockaddr_in own{}, peer{};
            socklen_t ownSize = sizeof own, peerSize = sizeof peer;
            if (getsockname(fd, reinterpret_cast<sockaddr*>(&own), &ownSize) != 0) continue;
            if (own.sin_family != AF_INET || ntohs(own.sin_port) != m_server.port()) continue;
            if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerSize) != 0) continue;
            found.push_back(fd);
        }
        return found;
    }

    test::TempDir m_dir;
    std::unique_ptr<StorePool> m_pool;
    std::unique_ptr<Service> m_service;
    test::LoopbackServer m_server;
};

TEST_F(ServeConnections, KeepsOneConnectionForManyRequests) {
    httplib::Client client("127.0.0.1", m_server.port());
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
    httplib::Client client("127.0.0.1", m_server.port());
    client.set_keep_alive(true);
    ASSERT_TRUE(client.Get("/healthz"));
    // The answer has come, so the kept-alive connection is open on the server's side.
    const auto sockets = acceptedSockets();
    ASSERT_EQ(sockets.size(), 1u);
    int noDelay = 0;
    socklen_t size = sizeof noDelay;
    ASSERT_EQ(getsockopt(sockets[0], IPPROTO_TCP, TCP_NODELAY, &noDelay, &size), 0);
    EXPECT_NE(noDelay, 0);
}

TEST_F(ServeConnections, RefusesASecondServerOnItsPort) {
    httplib::Server second;
    setListenOptions(second);
    EXPECT_FALSE(second.bind_to_port("127.0.0.1", m_server.port()));
}

}  // namespace
}  // namespace veltro::catalogue
