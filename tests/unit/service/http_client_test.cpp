/*
 * Tests sendServiceRequest against a loopback server that answers badly on purpose, to show that
 * neither the size nor the silence of an answer can hold a caller beyond its ServiceLimits. SetUp
 * registers one path per kind of misbehaviour, and the tests pick a path and a limit and compare
 * the complete error text. Handlers that must stay silent wait at a gate, which TearDown opens so
 * that they can return.
 */
#include "service/http_client.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>

#include "loopback_server.h"
#include "release_gate.h"

namespace veltro {
namespace {

using namespace std::chrono_literals;

constexpr std::size_t kChunk = 64 * 1024;
const std::string kFiller(kChunk, 'j');
// The loopback server compresses JSON for a client that accepts it, and holds small writes
// back while it does; the other type goes out as written.
constexpr const char* kPlain = "application/octet-stream";
constexpr const char* kCompressible = "application/json";

// A loopback service whose answers misbehave: too long, endless, silent or trickling.
class HttpClientTest : public ::testing::Test {
  protected:
    void SetUp() override {
        auto& s = m_server.server();
        // /sized/N and /chunked/N: a body of N bytes, with and without a Content-Length.
        s.Get(R"(/sized/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
            res.set_content(std::string(std::stoul(req.matches[1]), 's'), kPlain);
        });
        s.Get(R"(/chunked/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
            const std::size_t length = std::stoul(req.matches[1]);
            res.set_chunked_content_provider(
                kPlain, [length](std::size_t offset, httplib::DataSink& sink) {
                    // The server calls this again with the new offset until done() is called. For
                    // /chunked/300000 that is four full chunks, 262144 bytes, and a last one of
                    // 37856.
                    const std::size_t n = std::min(kChunk, length - offset);
                    if (!sink.write(kFiller.data(), n)) return false;
                    if (offset + n == length) sink.done();
                    return true;
                });
        });
        // Announces N bytes and counts how many it could hand over before the client left.
        s.Get(R"(/announced/(\d+))", [this](const httplib::Request& req, httplib::Response& res) {
            res.set_content_provider(
                std::stoul(req.matches[1]), kPlain,
                [this](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                    if (!sink.write(kFiller.data(), std::min(kChunk, length))) return false;
                    // Set after a successful write, so it holds how far the server got before the
                    // client hung up. It is atomic because the server thread writes it and the
                    // test thread reads it.
                    m_handedOver = offset + std::min(kChunk, length);
                    return true;
                });
        });
        // ?compressed: the limit holds for the body as decompressed, not as sent.
        s.Get("/endless", [](const httplib::Request& req, httplib::Response& res) {
            res.set_chunked_content_provider(req.has_param("compressed") ? kCompressible : kPlain,
                                             [](std::size_t, httplib::DataSink& sink) {
                                                 // done() is never called; the answer ends when a
                                                 // write fails because the client has closed the
                                                 // connection.
                                                 return sink.write(kFiller.data(), kChunk);
                                             });
        });
        s.Get("/silent", [this](const httplib::Request&, httplib::Response&) { m_gate.wait(); });
        s.Get("/headers-only", [this](const httplib::Request&, httplib::Response& res) {
            // The chunked provider lets the status and headers go out before the wait begins,
            // which is what sets this path apart from /silent.
            res.set_chunked_content_provider(kPlain, [this](std::size_t, httplib::DataSink&) {
                m_gate.wait();
                return false;
            });
        });
        // Five bytes, one a second: slower than any sensible limit on speed, but moving.
        s.Get("/trickle", [this](const httplib::Request&, httplib::Response& res) {
            res.set_chunked_content_provider(kPlain,
                                             [this](std::size_t offset, httplib::DataSink& sink) {
                                                 // The wait is also the one-second pause between
                                                 // bytes. The first byte has none, and an opened gate
                                                 // ends the answer early, so a finished test is not
                                                 // held up.
                                                 if (offset > 0 && m_gate.waitFor(1s)) return false;
                                                 if (!sink.write("t", 1)) return false;
                                                 if (offset + 1 == 5) sink.done();
                                                 return true;
                                             });
        });
        m_server.start();
    }
    // Runs before the members are destroyed. A handler still waiting at the gate would otherwise
    // occupy its server thread while the server is shut down.
    void TearDown() override { m_gate.open(); }

    std::expected<HttpAnswer, Error> get(const std::string& path, const ServiceLimits& limits) {
        return sendServiceRequest({HttpMethod::Get, m_server.url(path), {}, std::nullopt}, limits);
    }
    // The error a request for `path` ends with: "GET <url>: <reason>".
    std::string failure(const std::string& path, const Error& reason) const {
        return "GET " + m_server.url(path) + ": " + reason.text();
    }

    test::ReleaseGate m_gate;  // opened before the server stops
    test::LoopbackServer m_server;
    std::atomic<std::size_t> m_handedOver{0};
};

TEST_F(HttpClientTest, AnswerBodyUpToTheLimit) {
    const ServiceLimits limits{1000, kStallTime};
    const Error tooLarge = Error::answerTooLarge(1000);
    struct Case {
        const char* name;
        std::string path;
        std::optional<std::size_t> bodySize;  // empty: refused as too large
    };
    // The limit is inclusive: 1000 bytes pass and 1001 do not. An announced length can be refused
    // from the header, but a chunked answer has to be counted as it arrives. The compressed case
    // is a run of one letter, which shrinks to very little on the wire, so counting the bytes
    // received would let far more than 1000 through.
    const Case cases[] = {
        {"announced, at the limit", "/sized/1000", 1000},
        {"announced, one byte over", "/sized/1001", std::nullopt},
        {"chunked, at the limit", "/chunked/1000", 1000},
        {"chunked, one byte over", "/chunked/1001", std::nullopt},
        {"chunked, far over", "/chunked/300000", std::nullopt},
        {"endless", "/endless", std::nullopt},
        {"endless, compressed", "/endless?compressed", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto answer = get(c.path, limits);
        if (c.bodySize) {
            ASSERT_TRUE(answer.has_value()) << answer.error().text();
            EXPECT_EQ(answer->status, 200);
            EXPECT_EQ(answer->body.size(), *c.bodySize);
        } else {
            ASSERT_FALSE(answer.has_value());
            EXPECT_EQ(answer.error().text(), failure(c.path, tooLarge));
        }
    }
}

TEST_F(HttpClientTest, DefaultLimitStopsAnEndlessAnswer) {
    const auto answer = get("/endless", {});
    ASSERT_FALSE(answer.has_value());
    // The limit is 33554432 bytes, which the message gives in MiB.
    EXPECT_EQ(answer.error().text(), failure("/endless", Error::answerTooLarge(32 * 1024 * 1024)));
    EXPECT_EQ(Error::answerTooLarge(kMaxServiceAnswerBytes).text(),
              "the answer is larger than 32 MiB");
}

TEST_F(HttpClientTest, DefaultLimitRefusesALongerAnnouncedAnswerBeforeItsBody) {
    // One byte over the default limit, so the Content-Length alone is reason enough to refuse.
    const std::string path = "/announced/" + std::to_string(kMaxServiceAnswerBytes + 1);
    const auto answer = get(path, {});
    ASSERT_FALSE(answer.has_value());
    EXPECT_EQ(answer.error().text(), failure(path, Error::answerTooLarge(kMaxServiceAnswerBytes)));
    // Whatever the server got into the socket's buffers before the client hung up, it is far
    // from the whole body.
    EXPECT_LT(m_handedOver.load(), kMaxServiceAnswerBytes / 2);
}

TEST_F(HttpClientTest, RequestThatMovesNothingForTheStallTimeEnds) {
    struct Case {
        const char* name;
        std::string path;
        std::chrono::seconds stall;
    };
    // The stall time covers both the wait for the headers and a pause after them. The two-second
    // case shows that the error reports the limit that was set and not a fixed number.
    const Case cases[] = {
        {"accepted, never answered", "/silent", 1s},
        {"headers, then nothing", "/headers-only", 1s},
        {"two-second limit", "/silent", 2s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto answer = get(c.path, {kMaxServiceAnswerBytes, c.stall});
        ASSERT_FALSE(answer.has_value());
        EXPECT_EQ(answer.error().text(), failure(c.path, Error::serverSilent(c.stall.count())));
    }
}

TEST_F(HttpClientTest, SlowAnswerThatKeepsMovingIsNotCut) {
    // The five bytes take about four seconds, twice the stall time, but each gap is only one
    // second. The request therefore survives only if the clock starts again with every byte and
    // does not measure the whole transfer.
    const auto answer = get("/trickle", {kMaxServiceAnswerBytes, 2s});
    ASSERT_TRUE(answer.has_value()) << answer.error().text();
    EXPECT_EQ(answer->body, "ttttt");
}

TEST(HttpClientLimits, DefaultsAreAMinuteAnd32MiB) {
    EXPECT_EQ(ServiceLimits{}.stallTime, 60s);
    // The unsigned literal keeps the comparison with the unsigned size free of mixed signs.
    EXPECT_EQ(ServiceLimits{}.maxAnswerBytes, 32u * 1024 * 1024);
}

}  // namespace
}  // namespace veltro
