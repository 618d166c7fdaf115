/*
 * Runs a real Downloader against an HTTP server on the loopback interface and checks the outcome,
 * the file left on disk, and the order and threads of the callbacks. The fixture gives each server
 * behaviour its own route; a Recorder turns callbacks into events, and checkContract tests their
 * sequence and hands the progress pairs back for the test to compare. Routes that go quiet block
 * on a gate owned by the fixture, which has to be opened before the server can finish its
 * handlers. The umask and the stop request belong to the whole process, so tests that change them
 * put them back.
 */
#include "util/downloader.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/stop_request.h"
#include "log_capture.h"
#include "loopback_server.h"
#include "release_gate.h"
#include "temp_dir.h"
#include "util/logger.h"

namespace veltro {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::LogCapture;
using test::LoopbackServer;
using test::modeOf;
using test::readFile;
using test::TempDir;

// Progress reports and the finish report in the order they happened, with the thread each
// ran on.
struct Event {
    enum class Kind { Progress, Finish } kind;
    std::int64_t current = 0;
    std::int64_t total = 0;
    std::optional<std::string> error;  // Finish only: empty on success
    std::thread::id thread;
};

// Collects callbacks that arrive on two threads, progress on one and the finish on another, which
// is why both the writers and the reader take the mutex.
class Recorder {
  public:
    // The lambdas keep a pointer to this recorder, so it must stay at its address until the
    // download has returned. Attaching replaces callbacks set earlier, so the last recorder
    // attached gets all the events.
    void attach(Downloader& d) {
        d.ProgressFunc = [this](std::int64_t current, std::int64_t total) {
            std::lock_guard lock(m_mutex);
            m_events.push_back(
                {Event::Kind::Progress, current, total, std::nullopt, std::this_thread::get_id()});
        };
        d.FinishFunc = [this](const Downloader::Outcome& outcome) {
            std::lock_guard lock(m_mutex);
            m_events.push_back({Event::Kind::Finish, 0, 0,
                                outcome ? std::nullopt : std::optional(outcome.error().text()),
                                std::this_thread::get_id()});
        };
    }
    // Returns a copy made under the lock, so the caller can walk through it without holding the
    // mutex.
    std::vector<Event> events() {
        std::lock_guard lock(m_mutex);
        return m_events;
    }

  private:
    std::mutex m_mutex;
    std::vector<Event> m_events;
};

// Checks the callback contract: progress reports on another thread, then exactly one finish
// report on the downloading thread, last of all. Returns the progress reports.
std::vector<std::pair<std::int64_t, std::int64_t>> checkContract(
    const std::vector<Event>& events, const std::optional<std::string>& error) {
    std::vector<std::pair<std::int64_t, std::int64_t>> reports;
    EXPECT_FALSE(events.empty());
    // EXPECT_FALSE records a failure but does not leave the function, and events.back() on an
    // empty vector would be undefined.
    if (events.empty()) return reports;
    // Stops one short of the end: with three events, 0 and 1 must be progress and 2 is checked as
    // the finish below. A second finish report would fail here, because it would stand before the
    // last place.
    for (std::size_t i = 0; i + 1 < events.size(); ++i) {
        EXPECT_EQ(events[i].kind, Event::Kind::Progress) << "event " << i;
        EXPECT_NE(events[i].thread, std::this_thread::get_id()) << "event " << i;
        reports.emplace_back(events[i].current, events[i].total);
    }
    EXPECT_EQ(events.back().kind, Event::Kind::Finish);
    // Compares with the current thread, so this function must be called on the thread that called
    // DownloadFile.
    EXPECT_EQ(events.back().thread, std::this_thread::get_id());
    EXPECT_EQ(events.back().error, error);
    return reports;
}

using Reports = std::vector<std::pair<std::int64_t, std::int64_t>>;

// Its length, 5000, is what the tests expect as size and total. Routes that send only part of a
// body write from its front.
const std::string kBody(5000, 'z');

class DownloaderTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // With a fixed umask the expected file modes do not depend on the environment: 0666
        // becomes 0644 and 0777 becomes 0755.
        m_savedMask = ::umask(022);
        auto& s = m_server.server();
        s.Get("/file", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(kBody, "application/zip");
        });
        s.Get("/old",
              [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/file"); });
        s.Get("/missing", [](const httplib::Request&, httplib::Response& res) {
            res.status = 404;
            res.set_content("no such archive", "text/plain");
        });
        // A chunked answer carries no Content-Length, so the client cannot learn a total and
        // reports -1.
        s.Get("/unsized", [](const httplib::Request&, httplib::Response& res) {
            res.set_chunked_content_provider("application/zip",
                                             [](std::size_t, httplib::DataSink& sink) {
                                                 sink.write(kBody.data(), kBody.size());
                                                 sink.done();
                                                 return true;
                                             });
        });
        // HEAD (served by the GET handler) fails with an announced length of 150; GET serves
        // the file.
        s.Get("/headfails", [](const httplib::Request& req, httplib::Response& res) {
            // Both answers are 150 bytes long, so the total announced by the failed HEAD also fits
            // the file that GET delivers.
            if (req.method == "HEAD") {
                res.status = 500;
                res.set_content(std::string(150, 'e'), "text/plain");
            } else {
                res.set_content(std::string(150, 'g'), "application/zip");
            }
        });
        // Announces 1000 bytes, sends 100 and closes the connection.
        s.Get("/cut", [](const httplib::Request&, httplib::Response& res) {
            res.set_content_provider(1000, "application/zip",
                                     [](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                         // The provider is called again with the offset reached so
                                         // far. The first call at offset 0 writes 100 bytes; the
                                         // second, at offset 100, returns false, which breaks off
                                         // the transfer with 900 bytes still owed.
                                         if (offset > 0) return false;
                                         sink.write(kBody.data(), 100);
                                         return true;
                                     });
        });
        // Servers gone quiet: before any answer (HEAD included), after the GET's headers,
        // after part of the body.
        s.Get("/silent", [this](const httplib::Request&, httplib::Response&) { m_gate.wait(); });
        s.Get(R"(/stops-after/(\d+))", [this](const httplib::Request& req, httplib::Response& res) {
            // The number in the path says how many bytes go out before the silence. With 100, the
            // call at offset 0 writes and the call at offset 100 waits; with 0, the very first
            // call waits, so only headers are sent.
            const std::size_t sent = std::stoul(req.matches[1]);
            res.set_chunked_content_provider(
                "application/zip", [this, sent](std::size_t offset, httplib::DataSink& sink) {
                    if (offset < sent) return sink.write(kBody.data(), sent);
                    m_gate.wait();
                    // Reached only once the gate is open. Returning false without sink.done()
                    // drops the connection instead of ending the body properly.
                    return false;
                });
        });
        // Five bytes, one a second: slow, but moving all the time.
        s.Get("/trickle", [this](const httplib::Request&, httplib::Response& res) {
            res.set_chunked_content_provider("application/zip",
                                             [this](std::size_t offset, httplib::DataSink& sink) {
                                                 // The first byte goes out at once and each later one
                                                 // after a second, so the whole body takes about four
                                                 // seconds. If the gate opens during a wait, the
                                                 // transfer is given up, so teardown need not sit
                                                 // through the rest.
                                                 if (offset > 0 && m_gate.waitFor(1s)) return false;
                                                 if (!sink.write(kBody.data(), 1)) return false;
                                                 // The offset counts bytes sent before this call, so
                                                 // the call at offset 4 has just written the fifth
                                                 // byte and ends the body.
                                                 if (offset + 1 == 5) sink.done();
                                                 return true;
                                             });
        });
        m_server.start();
    }
    void TearDown() override {
        // Has to come before the members are destroyed: a handler still waiting at the gate would
        // keep its server thread from ending.
        m_gate.open();
        ::umask(m_savedMask);
    }

    // Returning by value is fine because the callbacks point to the fixture's recorder and not to
    // the Downloader. A test that runs several downloads needs a recorder for each, since
    // checkContract accepts a single finish report.
    Downloader make(const std::string& path, const fs::path& file) {
        Downloader d;
        d.Url = m_server.url(path);
        d.FilePath = file.string();
        m_recorder.attach(d);
        return d;
    }

    // Members are destroyed in reverse order, so declaring the gate ahead of the server keeps it
    // alive until no handler can use it.
    test::ReleaseGate m_gate;  // opened before the server stops
    LoopbackServer m_server;
    TempDir m_tmp;
    Recorder m_recorder;

  private:
    mode_t m_savedMask = 0;
};

TEST_F(DownloaderTest, SmallFileReportsAtStartAndAfterTheEnd) {
    Downloader d = make("/file", m_tmp / "a.zip");
    ASSERT_TRUE(d.DownloadFile());
    EXPECT_EQ(readFile(m_tmp / "a.zip"), kBody);
    const auto reports = checkContract(m_recorder.events(), std::nullopt);
    const auto size = static_cast<std::int64_t>(kBody.size());
    // The start report shows 1 byte and not 0; the last one shows the full size. For this body
    // that gives {1, 5000} and {5000, 5000}.
    EXPECT_EQ(reports, (Reports{{1, size}, {size, size}}));
    EXPECT_EQ(modeOf(m_tmp / "a.zip"), 0644u);
}

TEST_F(DownloaderTest, TotalComesFromTheHeadAnswer) {
    struct Case {
        const char* name;
        const char* path;
        std::int64_t size;
        std::int64_t total;
    };
    const Case cases[] = {
        {"no announced length", "/unsized", 5000, -1},
        {"error status with a length", "/headfails", 150, 150},
        {"redirect followed", "/old", 5000, 5000},
    };
    // The cases write to the same file, one after another. The 150-byte case follows a 5000-byte
    // one, so its size check also shows that old content is cut off and not just overwritten at
    // the front.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Recorder recorder;
        Downloader d;
        d.Url = m_server.url(c.path);
        d.FilePath = (m_tmp / "b.zip").string();
        recorder.attach(d);
        ASSERT_TRUE(d.DownloadFile());
        EXPECT_EQ(fs::file_size(m_tmp / "b.zip"), static_cast<std::uintmax_t>(c.size));
        const auto reports = checkContract(recorder.events(), std::nullopt);
        // The total stays the same in both reports, even when it is -1, while the final count is
        // the number of bytes really received.
        EXPECT_EQ(reports, (Reports{{1, c.total}, {c.size, c.total}}));
    }
}

TEST_F(DownloaderTest, StatusOtherThan200EndsWithTheStatusLine) {
    const fs::path file = m_tmp / "c.zip";
    // The file starts with content, so the size of 0 checked at the end proves that the download
    // emptied it.
    test::writeFile(file, "left from an earlier download");
    Downloader d = make("/missing", file);
    const auto outcome = d.DownloadFile();
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error().text(), "404 Not Found");
    // The reporter stopped before the finish report; the emptied file stays.
    const auto reports = checkContract(m_recorder.events(), "404 Not Found");
    // No byte of the error page counts as progress, so the closing report repeats the 1 of the
    // opening report.
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports.front().first, 1);
    EXPECT_EQ(reports.back().first, 1);
    EXPECT_TRUE(fs::exists(file));
    EXPECT_EQ(fs::file_size(file), 0u);
}

TEST_F(DownloaderTest, TransferCutShortIsAnError) {
    const fs::path file = m_tmp / "d.zip";
    Downloader d = make("/cut", file);
    const auto outcome = d.DownloadFile();
    ASSERT_FALSE(outcome);
    const auto events = m_recorder.events();
    // The wording of the error is left open here; what matters is that the finish report carries
    // the same text as the returned outcome.
    checkContract(events, outcome.error().text());
    // The bytes that did arrive stay on disk, so a file at this path does not mean that the
    // download succeeded.
    EXPECT_EQ(fs::file_size(file), 100u);
}

TEST_F(DownloaderTest, AbandonedOrStoppedDownloadEndsWithItsReason) {
    struct Case {
        const char* name;
        bool abandon;  // ShouldStop answers true once bytes have arrived
        bool stopAll;  // the process is asked to stop instead
        std::string reason;
    };
    const Case cases[] = {
        {"abandoned by its caller", true, false, std::string(Downloader::kAbandoned)},
        {"stop request of the process", false, true, stoppedError().text()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = m_tmp / "d.zip";
        // The server sends part of the body and then nothing: only the stop ends it.
        Downloader d = make("/stops-after/100", file);
        Recorder recorder;
        // Takes the place of the fixture's recorder that make() attached, so each case sees only
        // its own events.
        recorder.attach(d);
        d.ShouldStop = [&] {
            const bool moved = fs::exists(file) && fs::file_size(file) > 0;
            // In this case the callback itself goes on answering false, so the download can only
            // end through the process-wide stop request.
            if (moved && c.stopAll) requestStop(SIGINT);
            return moved && c.abandon;
        };
        const auto outcome = d.DownloadFile();
        // The request outlives the download. It is cleared ahead of the assertions because a
        // failing ASSERT leaves the test at once, and later downloads would then start out
        // stopped.
        clearStopRequest();
        ASSERT_FALSE(outcome);
        EXPECT_EQ(outcome.error().text(), c.reason);
        checkContract(recorder.events(), c.reason);
    }
}

TEST_F(DownloaderTest, MissingFolderIsCreated) {
    const fs::path file = m_tmp / "veltro-download/deep/e.zip";
    Downloader d = make("/file", file);
    ASSERT_TRUE(d.DownloadFile());
    EXPECT_EQ(readFile(file), kBody);
    // Two folder levels are missing, and both are checked, so a mode applied only to the innermost
    // one would show.
    EXPECT_EQ(modeOf(m_tmp / "veltro-download"), 0755u);
    EXPECT_EQ(modeOf(m_tmp / "veltro-download/deep"), 0755u);
}

// Both callbacks stay unset through a success and a failure, so neither path may call them
// unchecked. The second download also shows that a Downloader can be used again with a new
// address.
TEST_F(DownloaderTest, WithoutCallbacksDownloadsSilently) {
    Downloader d;
    d.Url = m_server.url("/file");
    d.FilePath = (m_tmp / "f.zip").string();
    EXPECT_TRUE(d.DownloadFile());
    EXPECT_EQ(readFile(m_tmp / "f.zip"), kBody);

    d.Url = m_server.url("/missing");
    const auto outcome = d.DownloadFile();
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error().text(), "404 Not Found");
}

TEST_F(DownloaderTest, NoAnswerOrNoFileMeansNoProgress) {
    // A port that is bound but not listening refuses connections.
    const int socketFd = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(socketFd, 0);
    sockaddr_in address{};
    // The zeroed port asks the system to pick a free one; getsockname then reads back which it
    // was. The socket stays open until the loop is over, so that nothing else can take the port
    // and answer.
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(socketFd, reinterpret_cast<sockaddr*>(&address), length), 0);
    ASSERT_EQ(::getsockname(socketFd, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const std::string unreachable =
        "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/file";
    struct Case {
        const char* name;
        std::string url;
        fs::path file;
    };
    // A folder already stands at the target path, so opening it as a file for writing fails
    // although the server would answer.
    fs::create_directories(m_tmp / "folder.zip");
    const Case cases[] = {
        {"nobody listens", unreachable, m_tmp / "g.zip"},
        {"file cannot be created", m_server.url("/file"), m_tmp / "folder.zip"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Recorder recorder;
        Downloader d;
        d.Url = c.url;
        d.FilePath = c.file.string();
        recorder.attach(d);
        const auto outcome = d.DownloadFile();
        ASSERT_FALSE(outcome);
        EXPECT_FALSE(outcome.error().text().empty());
        const auto reports = checkContract(recorder.events(), outcome.error().text());
        // A download that gets no answer or has no file to write to goes straight to its finish
        // report, without even the opening report of 1 byte.
        EXPECT_TRUE(reports.empty());
    }
    EXPECT_FALSE(fs::exists(m_tmp / "g.zip"));
    ::close(socketFd);
}

TEST_F(DownloaderTest, NothingArrivingForTheStallTimeEndsTheDownload) {
    struct Case {
        const char* name;
        std::string path;
        std::chrono::seconds stall;
        std::optional<std::uintmax_t> written;  // empty: the file was never created
    };
    const Case cases[] = {
        {"HEAD never answered", "/silent", 1s, std::nullopt},
        {"GET headers, then nothing", "/stops-after/0", 1s, 0},
        {"part of the body, then nothing", "/stops-after/100", 1s, 100},
        {"two-second limit", "/stops-after/100", 2s, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = m_tmp / "stalled.zip";
        // The cases share a path, and the check below tells a missing file from an empty one, so
        // nothing may remain from the case before.
        fs::remove(file);
        Recorder recorder;
        Downloader d;
        d.Url = m_server.url(c.path);
        d.FilePath = file.string();
        d.StallTime = c.stall;
        recorder.attach(d);
        const auto outcome = d.DownloadFile();
        ASSERT_FALSE(outcome);
        // The message contains the limit in seconds, so the two-second case also proves that
        // StallTime is used and not a fixed number.
        const std::string silent = Error::serverSilent(c.stall.count()).text();
        EXPECT_EQ(outcome.error().text(), silent);
        const auto reports = checkContract(recorder.events(), silent);
        // Progress starts only after HEAD has been answered, which is also when the file is
        // created: both are missing in the first case and present in the others.
        EXPECT_EQ(reports.empty(), !c.written.has_value());
        EXPECT_EQ(fs::exists(file) ? std::optional(fs::file_size(file)) : std::nullopt, c.written);
    }
}

TEST_F(DownloaderTest, SlowDownloadThatKeepsMovingGoesOn) {
    const fs::path file = m_tmp / "slow.zip";
    Downloader d = make("/trickle", file);
    // The body takes about four seconds, twice this limit, but its gaps last one second. The
    // download succeeds only if the limit counts from the last arrival and not from the start.
    d.StallTime = 2s;
    const auto outcome = d.DownloadFile();
    ASSERT_TRUE(outcome) << outcome.error().text();
    EXPECT_EQ(readFile(file), kBody.substr(0, 5));
    const auto reports = checkContract(m_recorder.events(), std::nullopt);
    ASSERT_GE(reports.size(), 2u);
    EXPECT_EQ(reports.back(), (std::pair<std::int64_t, std::int64_t>{5, -1}));
}

TEST(Downloader, StallTimeIsAMinuteByDefault) { EXPECT_EQ(Downloader{}.StallTime, 60s); }

TEST_F(DownloaderTest, LogsTheAddressWithoutItsQuery) {
    LogCapture log;
    Downloader d;
    d.Url = m_server.url("/file?sig=secret&expires=1");
    d.FilePath = (m_tmp / "h.zip").string();
    const auto outcome = d.DownloadFile();
    const auto lines = log.entries();
    ASSERT_TRUE(outcome);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].first, log::Level::Info);
    // Everything after the question mark is replaced by three dots, which keeps signatures in
    // download addresses out of the log. The request itself still uses the full address.
    EXPECT_EQ(lines[0].second,
              "download url:" + m_server.url("/file?...") + ",saved path:" + d.FilePath);
}

}  // namespace
}  // namespace veltro
