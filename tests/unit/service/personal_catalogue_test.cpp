#include "service/personal_catalogue.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "loopback_server.h"
#include "saved_env.h"
#include "service/loopback_address.h"
#include "service/service_probe.h"
#include "temp_dir.h"

namespace veltro {
namespace {

using namespace std::chrono_literals;
using State = PersonalCatalogueState;

// A port that nothing listens on at the moment of asking.
int freePort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 makes the kernel choose an unused port at bind; getsockname then reads back which
    // one. The socket never listens, so closing it leaves the port free for the service.
    address.sin_port = 0;
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    // The port comes back in network byte order. Without the swap a little-endian machine would
    // read 8717 (0x220D) as 3362 (0x0D22).
    return ntohs(address.sin_port);
}

// Signal 0 delivers nothing and only checks the target. A refusal for lack of permission still
// proves that the process exists, so only ESRCH counts as gone. An ended child that nobody has
// waited for still exists by this measure.
bool processExists(pid_t pid) { return ::kill(pid, 0) == 0 || errno != ESRCH; }

class PersonalCatalogueTest : public ::testing::Test {
  protected:
    // The fixture does not make the data folder itself, so a test can tell from the log's presence
    // whether a start got that far.
    PersonalCatalogueOptions options(std::string url) const {
        PersonalCatalogueOptions out;
        out.serviceUrl = std::move(url);
        out.programFolder = VELTRO_FAKE_CATALOGUE_FOLDER;
        out.logFile = (m_tmp / "data/personal.log").string();
        return out;
    }
    // Each call asks for a port anew, so a test that needs the same address twice must keep the
    // returned string.
    std::string freeUrl() const { return "http://127.0.0.1:" + std::to_string(freePort()) + "/"; }

    test::TempDir m_tmp;
    // Tests overwrite both variables with setenv; saving them here keeps one test's mode or search
    // path from reaching the next.
    test::SavedEnv m_mode{"FAKE_CATALOGUE_MODE"};
    test::SavedEnv m_path{"PATH"};
};

TEST(LoopbackListenAddress, NamesTheAddressOnlyForLoopbackHosts) {
    struct Case {
        const char* url;
        std::optional<std::string> listen;
    };
    const Case cases[] = {
        {"http://127.0.0.1:8717/", "127.0.0.1:8717"},
        {"http://127.1.2.3:9000/api/", "127.1.2.3:9000"},
        {"HTTP://LocalHost:8717", "127.0.0.1:8717"},
        {"http://[::1]:8717/", "[::1]:8717"},
        {"http://127.0.0.1/", "127.0.0.1:80"},
        {"https://127.0.0.1:8717/", std::nullopt},
        {"http://192.168.1.2:8717/", std::nullopt},
        {"http://catalogue.example.org/", std::nullopt},
        {"http://127.0.0.1.example.org/", std::nullopt},
        {"http://user@127.0.0.1:8717/", std::nullopt},
        {"http://127.0.0.1:0/", std::nullopt},
        {"http://127.0.0.1:99999/", std::nullopt},
        {"127.0.0.1:8717", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(loopbackListenAddress(c.url), c.listen);
    }
}

TEST_F(PersonalCatalogueTest, StartsNothingWhereItMustNot) {
    test::LoopbackServer answering;
    // Even an unhealthy reply (503) means that the address is taken, so the expected state is
    // Answering and no second service is started.
    answering.server().Get("/healthz", [](const httplib::Request&, httplib::Response& response) {
        response.status = 503;
    });
    answering.start();
    struct Case {
        const char* name;
        PersonalCatalogueOptions options;
        State state;
    };
    // The address is a free loopback one, so only the enabled flag can account for the Off state.
    PersonalCatalogueOptions off = options(freeUrl());
    off.enabled = false;
    const Case cases[] = {
        {"turned off", off, State::Off},
        {"a community's address", options("http://192.0.2.1:8717/"), State::NotLoopback},
        {"something answers there", options(answering.url("/")), State::Answering},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PersonalCatalogue started = startPersonalCatalogue(c.options);
        EXPECT_EQ(started.state, c.state) << started.detail;
        EXPECT_EQ(started.child, nullptr);
        EXPECT_FALSE(std::filesystem::exists(m_tmp / "data/personal.log"));
    }
}

TEST_F(PersonalCatalogueTest, ReportsAServiceThatCannotStart) {
    // With PATH and the program folder both set to the temporary folder, which holds no such
    // program, both lookups miss.
    setenv("PATH", m_tmp.path().c_str(), 1);
    PersonalCatalogueOptions missing = options(freeUrl());
    missing.programFolder = m_tmp.path().string();
    const PersonalCatalogue notFound = startPersonalCatalogue(missing);
    EXPECT_EQ(notFound.state, State::NotStarted);
    EXPECT_EQ(notFound.detail, "veltro-catalogue is neither beside this program nor on PATH");

    setenv("FAKE_CATALOGUE_MODE", "exit", 1);
    const PersonalCatalogue ended = startPersonalCatalogue(options(freeUrl()));
    EXPECT_EQ(ended.state, State::NotStarted);
    EXPECT_NE(ended.detail.find("ended at once (exit status 3)"), std::string::npos)
        << ended.detail;
    EXPECT_EQ(ended.child, nullptr);
}

TEST_F(PersonalCatalogueTest, FindsTheProgramOnPathWhenNotBesideThis) {
    // The program is only in the third entry, so the search has to go past a relative entry and a
    // folder without it before it succeeds.
    setenv("PATH", ("relative:" + m_tmp.path().string() + ":" VELTRO_FAKE_CATALOGUE_FOLDER).c_str(),
           1);
    PersonalCatalogueOptions elsewhere = options("");
    elsewhere.programFolder = m_tmp.path().string();
    EXPECT_EQ(findCatalogueProgram(elsewhere), VELTRO_FAKE_CATALOGUE_FOLDER "/veltro-catalogue");
}

TEST_F(PersonalCatalogueTest, StartsTheServiceWaitsForItAndEndsItWithTheHandle) {
    const std::string url = freeUrl();
    // Guards the checks below: if something already answered here, the start would report
    // Answering and a healthy probe would prove nothing about the child.
    ASSERT_EQ(probeService(url, 500ms), ServiceProbe::Nothing);
    PersonalCatalogue started = startPersonalCatalogue(options(url));
    ASSERT_EQ(started.state, State::Started) << started.detail;
    ASSERT_NE(started.child, nullptr);
    // There is no retry loop, because the start is expected to return only once the service
    // answers.
    EXPECT_EQ(probeService(url, 1000ms), ServiceProbe::Healthy);
    const std::string log = test::readFile(m_tmp / "data/personal.log");
    const std::string listen = *loopbackListenAddress(url);
    EXPECT_TRUE(
        log.starts_with("fake-catalogue: serve --personal --listen " + listen + " --parent-pipe "))
        << log;
    EXPECT_EQ(test::modeOf(m_tmp / "data") & 0777, 0700u);

    // A second start finds it answering and leaves it alone.
    EXPECT_EQ(startPersonalCatalogue(options(url)).state, State::Answering);

    // The pid has to be read before reset destroys the handle. Since an unreaped child would still
    // count as existing, the check after it also shows that the handle waited for the child to
    // end.
    const pid_t pid = started.child->pid();
    started.child.reset();
    EXPECT_FALSE(processExists(pid));
    EXPECT_EQ(probeService(url, 500ms), ServiceProbe::Nothing);
}

// The child ends with its parent however the parent ends: a kill -9 leaves it nothing to
// clean up, so only the death signal or the pipe can end the child. Each case takes one of
// them away from the stand-in. This test process adopts the orphan (a subreaper), so it can
// wait for it to end rather than look for it on a clock.
TEST_F(PersonalCatalogueTest, EndsWhenItsParentIsKilled) {
    ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    struct Case {
        const char* name;
        const char* mode;
    };
    const Case cases[] = {
        {"by the death signal", "ignore-pipe"},
        {"by the pipe", "ignore-term"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setenv("FAKE_CATALOGUE_MODE", c.mode, 1);
        const std::string url = freeUrl();
        // The test keeps the write end of toParent open until the end of the pass, so the helper
        // stays blocked in its read and cannot exit by itself. The other pipe brings back its
        // "STATE PID" line.
        int toParent[2];
        int fromParent[2];
        ASSERT_EQ(::pipe(toParent), 0);
        ASSERT_EQ(::pipe(fromParent), 0);
        const std::string log = (m_tmp / "data/parent.log").string();
        const pid_t parent = ::fork();
        if (parent == 0) {
            ::dup2(toParent[0], STDIN_FILENO);
            ::dup2(fromParent[1], STDOUT_FILENO);
            ::close(toParent[1]);
            ::close(fromParent[0]);
            ::execl(VELTRO_PARENT_PROGRAM, VELTRO_PARENT_PROGRAM, url.c_str(),
                    VELTRO_FAKE_CATALOGUE_FOLDER, log.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(toParent[0]);
        ::close(fromParent[1]);
        char line[64] = {};
        std::size_t got = 0;
        // Reads one byte at a time up to the line feed, leaving room for the final zero. If the
        // helper ends early, the read returns 0, because the test has closed its own copy of the
        // write end, and sscanf then fails on the short text.
        while (got < sizeof line - 1) {
            const ssize_t n = ::read(fromParent[0], line + got, 1);
            if (n <= 0 || line[got] == '\n') break;
            got += static_cast<std::size_t>(n);
        }
        ::close(fromParent[0]);
        int state = -1;
        int child = 0;
        ASSERT_EQ(std::sscanf(line, "%d %d", &state, &child), 2) << line;
        ASSERT_EQ(state, static_cast<int>(State::Started)) << line;
        // The helper prints 0 when it started nothing, and waitpid with 0 would wait for any child
        // in the process group instead of this one.
        ASSERT_GT(child, 0);
        EXPECT_EQ(probeService(url, 1000ms), ServiceProbe::Healthy);

        ASSERT_EQ(::kill(parent, SIGKILL), 0);
        int status = 0;
        // The order matters: once the helper has been reaped, its child has already passed to this
        // process, so the next waitpid can name it.
        ASSERT_EQ(::waitpid(parent, &status, 0), parent);
        // The orphan is ours now: waiting returns once it has ended.
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_FALSE(processExists(child));
        EXPECT_EQ(probeService(url, 500ms), ServiceProbe::Nothing);
        ::close(toParent[1]);
    }
}

}  // namespace
}  // namespace veltro
