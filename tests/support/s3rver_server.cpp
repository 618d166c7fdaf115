/*
 * Runs s3rver under node as a child process and learns its port from what it prints. A start
 * checks that node and the script are there, then forks and execs node with both output streams on
 * one pipe. A reader thread appends everything from that pipe to the log, while the launching
 * thread sleeps on a condition variable until the reader has seen the listening line or the end of
 * the output. The mutex guards the log and the two state flags that both threads use. Stopping
 * kills and reaps the child before joining the reader, and a restart launches again on the port
 * learned earlier.
 */
#include "s3rver_server.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <vector>

extern char** environ;

namespace veltro::test {
namespace {

// The port is read from the digits straight after this text, so it must match the server's line up
// to and including the colon.
constexpr std::string_view kListening = "S3rver listening on 127.0.0.1:";
// A server that neither comes up nor exits in this time is reported, not waited for.
constexpr auto kStartLimit = std::chrono::seconds(60);

std::string fromEnvironment(const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr ? std::string() : std::string(value);
}

// Waits again when a signal interrupts the call, so that a handler running in the test process
// does not leave the child unreaped.
int waitFor(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

}  // namespace

std::string S3rverServer::nodePath() {
    if (auto node = fromEnvironment("VELTRO_NODE"); !node.empty()) return node;
    std::istringstream path(fromEnvironment("PATH"));
    // An empty entry in PATH stands for the current folder: "/usr/bin::/bin" tries /usr/bin/node,
    // ./node and /bin/node in that order.
    for (std::string dir; std::getline(path, dir, ':');) {
        const std::string candidate = (dir.empty() ? "." : dir) + "/node";
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return {};
}

std::string S3rverServer::scriptPath() {
    if (auto script = fromEnvironment("VELTRO_S3RVER"); !script.empty()) return script;
    return VELTRO_TEST_S3RVER;
}

std::string S3rverServer::missingReason() {
    if (nodePath().empty()) return "node is not on the PATH (Debian: nodejs; or set VELTRO_NODE)";
    if (::access(scriptPath().c_str(), R_OK) != 0) {
        return "s3rver is not at " + scriptPath() +
               " (npm ci in tests/e2e, which scripts/install-deps.sh runs; or set VELTRO_S3RVER)";
    }
    return {};
}

std::expected<std::unique_ptr<S3rverServer>, std::string> S3rverServer::start(std::string bucket) {
    if (auto missing = missingReason(); !missing.empty()) return std::unexpected(missing);
    std::unique_ptr<S3rverServer> server(new S3rverServer());
    server->m_bucket = std::move(bucket);
    if (auto launched = server->launch(0); !launched) return std::unexpected(launched.error());
    return server;
}

// Port 0 lets the system choose a free port, which the reader then takes from the log; a restart
// passes the earlier number to keep the endpoint. Returns once the server listens, or with this
// run's output after the child has been reaped.
std::expected<void, std::string> S3rverServer::launch(int port) {
    {
        std::lock_guard lock(m_mutex);
        m_ready = false;
        m_closed = false;
        // The log keeps the output of earlier runs. Without this mark a restart would find the
        // previous run's listening line and report a server that is not up yet.
        m_runStart = m_log.size();
    }
    const std::vector<std::string> args{nodePath(),
                                        scriptPath(),
                                        "-d",
                                        (m_dir / "data").string(),
                                        "-a",
                                        "127.0.0.1",
                                        "-p",
                                        std::to_string(port),
                                        "--configure-bucket",
                                        m_bucket,
                                        "--no-vhost-buckets"};
    // The argument array is built before the fork because the child may not allocate memory. Its
    // pointers lead into args, which therefore has to stay alive and unchanged until the exec.
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    int pipes[2];
    // Close-on-exec keeps the two original descriptors out of node; the copies that dup2 makes on
    // 1 and 2 do not carry the flag and stay open.
    if (::pipe2(pipes, O_CLOEXEC) != 0)
        return std::unexpected(std::string("pipe: ") + std::strerror(errno));
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(pipes[0]);
        ::close(pipes[1]);
        return std::unexpected(std::string("fork: ") + std::strerror(errno));
    }
    if (pid == 0) {
        // Only async-signal-safe calls from here to exec: the test process may have threads.
        const int input = ::open("/dev/null", O_RDONLY);
        if (input < 0 || ::dup2(input, 0) < 0 || ::dup2(pipes[1], 1) < 0 || ::dup2(pipes[1], 2) < 0)
            _exit(126);
#ifdef __linux__
        // The parent may have died between the fork and this request, and then the signal would
        // never come. A changed parent id shows that case.
        if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != parent) _exit(126);
#else
        (void)parent;
#endif
        ::execve(argv[0], argv.data(), environ);
        _exit(127);
    }
    ::close(pipes[1]);
    m_pid = pid;
    // The thread gets the read end by value and closes it itself, so no other code may close that
    // descriptor.
    m_reader = std::thread([this, fd = pipes[0]] {
        char buffer[4096];
        for (;;) {
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            // Taken after the read, so that log() and the launching thread are not blocked while
            // the server is silent.
            std::lock_guard lock(m_mutex);
            if (n <= 0) {
                m_closed = true;
                m_changed.notify_all();
                break;
            }
            m_log.append(buffer, static_cast<std::size_t>(n));
            const auto at = m_log.find(kListening, m_runStart);
            // The line may arrive in pieces. Parsing before its newline is there could turn "45"
            // followed by "678" into port 45.
            if (!m_ready && at != std::string::npos && m_log.find('\n', at) != std::string::npos) {
                m_port = std::atoi(m_log.c_str() + at + kListening.size());
                m_ready = true;
                m_changed.notify_all();
            }
        }
        ::close(fd);
    });
    std::unique_lock lock(m_mutex);
    const bool settled =
        m_changed.wait_for(lock, kStartLimit, [this] { return m_ready || m_closed; });
    if (m_ready) return {};
    const std::string output = m_log.substr(m_runStart);
    // The reader needs this mutex to record the end of the output, so joining it with the lock
    // held would deadlock.
    lock.unlock();
    // After a timeout the child may still be running, and the wait below would last as long as it
    // does.
    if (!settled) ::kill(m_pid, SIGKILL);
    waitFor(m_pid);
    m_pid = -1;
    m_reader.join();
    return std::unexpected("s3rver did not start:\n" + output);
}

S3rverServer::~S3rverServer() { stop(); }

void S3rverServer::stop() {
    // Makes a second stop harmless, such as the destructor's after an explicit one or after a
    // failed launch.
    if (m_pid < 0) return;
    ::kill(m_pid, SIGKILL);
    // The child's death closes its end of the pipe, which ends the reader's loop and lets the join
    // return.
    waitFor(m_pid);
    m_pid = -1;
    if (m_reader.joinable()) m_reader.join();
}

std::expected<void, std::string> S3rverServer::restart() {
    stop();
    return launch(m_port);
}

std::string S3rverServer::endpoint() const { return "http://127.0.0.1:" + std::to_string(m_port); }

std::string S3rverServer::log() const {
    std::lock_guard lock(m_mutex);
    return m_log;
}

}  // namespace veltro::test
