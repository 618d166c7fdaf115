/*
 * Runs a private PostgreSQL cluster for tests. The cluster is created in a temporary folder, the
 * server is started as a child process on a loopback port, and a reader thread collects its output
 * until the ready line appears or the output ends. A restart keeps the folder, port and log, so it
 * continues with the same data. The log and the ready and closed flags are shared with the reader
 * under m_mutex; the process id and the thread handle are not, so starting and stopping must not
 * overlap.
 */
#include "postgres_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <grp.h>
#include <libpq-fe.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <vector>

extern char** environ;

namespace veltro::test {
namespace {

// Searched for literally in the output; the server is started with lc_messages=C so that the text
// is not translated.
constexpr std::string_view kReadyLine = "database system is ready to accept connections";
constexpr std::string_view kUser = "veltro";
// A server that neither comes up nor exits in this time is reported, not waited for.
constexpr auto kStartLimit = std::chrono::seconds(60);
constexpr int kPortAttempts = 5;

// With drop false the ids are ignored and the child runs as the test's own user.
struct Identity {
    bool drop = false;
    uid_t uid = 0;
    gid_t gid = 0;
};

// The receiver owns both members: the descriptor must be read and closed, and the process waited
// for, or it stays behind as a zombie.
struct Child {
    pid_t pid = -1;
    int output = -1;  // the read end of its standard output and error
};

// Starts `args` with its output on a pipe, as `who` when the privileges are to be dropped.
// With `dieWithParent` the child is sent SIGQUIT (the server's immediate shutdown) when this
// thread ends, so a crashed test leaves no server running.
std::expected<Child, std::string> spawn(const std::vector<std::string>& args, const Identity& who,
                                        bool dieWithParent) {
    // Built before the fork because allocating in the child could block on a lock that another
    // thread held at that moment. The pointers lead into args, which outlives their use.
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    int pipes[2];
    // Close-on-exec applies to the pipe's own descriptors, while the copies dup2 makes on 1 and 2
    // stay open. The program thus holds the pipe only through its standard output and error, and
    // the reader sees the end once those are closed.
    if (::pipe2(pipes, O_CLOEXEC) != 0)
        return std::unexpected(std::string("pipe: ") + std::strerror(errno));
    // Taken before the fork for the check after prctl: a parent that ended before the setting took
    // effect would send no signal, and the child notices by its changed parent id.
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
        // The order matters: groups, then gid, then uid. After setuid to an ordinary user the
        // process may no longer change its groups.
        if (who.drop &&
            (::setgroups(0, nullptr) != 0 || ::setgid(who.gid) != 0 || ::setuid(who.uid) != 0)) {
            _exit(126);
        }
#ifdef __linux__
        // After setuid, which clears the setting.
        if (dieWithParent && (::prctl(PR_SET_PDEATHSIG, SIGQUIT) != 0 || ::getppid() != parent))
            _exit(126);
#else
        (void)dieWithParent;
        (void)parent;
#endif
        ::execve(argv[0], argv.data(), environ);
        // 127 tells a failed exec from 126, a failed preparation. _exit skips the exit handlers
        // and buffered output inherited from the test process.
        _exit(127);
    }
    ::close(pipes[1]);
    // The parent's write end is already closed here; left open, it would keep the reader from ever
    // seeing the end of the output.
    return Child{pid, pipes[0]};
}

// Takes over fd and closes it. Interrupted reads are repeated; end of file and a read error both
// end the loop with what was collected so far.
std::string readAll(int fd) {
    std::string out;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        out.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return out;
}

// Reaps the child and returns the raw wait status, to be read with the WIFEXITED family of macros.
int waitFor(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

// Runs a program to its end; its output when it fails.
std::expected<void, std::string> run(const std::vector<std::string>& args, const Identity& who) {
    auto child = spawn(args, who, false);
    if (!child) return std::unexpected(child.error());
    // Reads before waiting: a program with more output than the pipe holds would block on writing
    // and never exit.
    const std::string output = readAll(child->output);
    const int status = waitFor(child->pid);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        // The number shown is the raw status, so on Linux an exit code of 1 reads as 256.
        return std::unexpected(args[0] + " failed (status " + std::to_string(status) + "):\n" +
                               output);
    }
    return {};
}

// A port nothing listens on now. Another process may take it before the server does; the
// start then tries another.
std::expected<int, std::string> freePort() {
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0) return std::unexpected(std::string("socket: ") + std::strerror(errno));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The port in the zeroed address is 0, which makes the system choose a free one; getsockname
    // then tells which.
    if (::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(s);
        return std::unexpected(std::string("bind: ") + std::strerror(errno));
    }
    ::close(s);
    return ntohs(address.sin_port);
}

std::expected<Identity, std::string> serverIdentity() {
    // PostgreSQL refuses to run as root, so only a root process has to switch to another user.
    if (::geteuid() != 0) return Identity{};
    const passwd* nobody = ::getpwnam("nobody");
    if (nobody == nullptr)
        return std::unexpected(
            std::string("running as root and there is no user \"nobody\" to run PostgreSQL as"));
    return Identity{true, nobody->pw_uid, nobody->pw_gid};
}

// Steps back from the end one newline at a time. For "a\nb\nc" and a count of 2 it stops at the
// newline after "a" and returns "\nb\nc"; with too few newlines the whole text comes back.
std::string lastLines(const std::string& text, int count) {
    std::size_t at = text.size();
    while (count-- > 0 && at > 0) {
        const auto nl = text.rfind('\n', at - 1);
        if (nl == std::string::npos) return text;
        at = nl;
    }
    return text.substr(at);
}

}  // namespace

// The environment variable wins over the folder fixed at build time; set but empty counts as not
// set.
std::string PostgresServer::binDir() {
    if (const char* dir = std::getenv("VELTRO_POSTGRES_BIN"); dir != nullptr && *dir != '\0')
        return dir;
    return VELTRO_TEST_POSTGRES_BIN;
}

// An empty result means that both programs can be run; otherwise the text names the first one that
// cannot.
std::string PostgresServer::missingReason() {
    const std::string dir = binDir();
    for (const char* program : {"initdb", "postgres"}) {
        if (::access((dir + "/" + program).c_str(), X_OK) != 0) {
            return "PostgreSQL's " + std::string(program) + " is not in " + dir +
                   " (Debian: postgresql-15, which scripts/install-deps.sh installs; or set "
                   "VELTRO_POSTGRES_BIN)";
        }
    }
    return {};
}

std::expected<std::unique_ptr<PostgresServer>, std::string> PostgresServer::start() {
    if (auto missing = missingReason(); !missing.empty()) return std::unexpected(missing);
    std::unique_ptr<PostgresServer> server(new PostgresServer());
    if (auto done = server->initialise(); !done) return std::unexpected(done.error());
    // The cluster is created once and only the port and the launch are repeated. With
    // kPortAttempts at 5, a collision at attempt 4 is returned as the error.
    for (int attempt = 0;; ++attempt) {
        auto port = freePort();
        if (!port) return std::unexpected(port.error());
        server->m_port = *port;
        auto launched = server->launch();
        if (launched) break;
        // These are the server's own messages when it cannot listen. Another port would not cure
        // any other failure, so those end the loop at once.
        const bool portTaken =
            launched.error().find("could not bind") != std::string::npos ||
            launched.error().find("could not create any TCP/IP sockets") != std::string::npos;
        if (!portTaken || attempt + 1 == kPortAttempts) return std::unexpected(launched.error());
    }
    return server;
}

PostgresServer* PostgresServer::shared(std::string* error) {
    // Initialised once even if several threads arrive together. A failure is kept too, so later
    // callers get the same error without another try. The static keeps ownership of the server it
    // returns.
    static const auto server = start();
    if (!server) {
        if (error != nullptr) *error = server.error();
        return nullptr;
    }
    return server->get();
}

std::expected<void, std::string> PostgresServer::initialise() {
    auto who = serverIdentity();
    if (!who) return std::unexpected(who.error());
    m_dropPrivileges = who->drop;
    m_uid = who->uid;
    m_gid = who->gid;
    // initdb will run as the other user and has to create the data folder in here.
    if (m_dropPrivileges && ::chown(m_dir.path().c_str(), m_uid, m_gid) != 0) {
        return std::unexpected("chown " + m_dir.path().string() + ": " + std::strerror(errno));
    }
    const std::string data = (m_dir / "data").string();
    if (auto done = run({binDir() + "/initdb", "-D", data, "-U", std::string(kUser), "-A", "trust",
                         "-E", "UTF8", "--locale=C.UTF-8", "--no-sync", "--no-instructions"},
                        *who);
        !done) {
        // The usual cause as root: a temporary folder below one that "nobody" cannot enter.
        const std::string hint = m_dropPrivileges
                                     ? "(run as \"nobody\", which must be able to reach " +
                                           m_dir.path().string() + "; see TMPDIR)\n"
                                     : "";
        return std::unexpected(hint + done.error());
    }
    // Trust, but only for this machine: the cluster's own socket folder and loopback.
    writeFile(m_dir / "data" / "pg_hba.conf",
              "local all all trust\nhost all all 127.0.0.1/32 trust\nhost all all ::1/128 trust\n");
    return {};
}

std::expected<void, std::string> PostgresServer::launch() {
    {
        // Reset before the process exists. The log is kept across restarts, so m_runStart marks
        // where this run begins; without it the ready line of an earlier run would count for this
        // one.
        std::lock_guard lock(m_mutex);
        m_ready = false;
        m_closed = false;
        m_runStart = m_log.size();
    }
    const Identity who{m_dropPrivileges, m_uid, m_gid};
    // Nothing is synced to disk: a test's cluster need not outlive the machine. A commit is
    // still written before it is answered, so it outlives a crash of the server.
    auto child = spawn({binDir() + "/postgres", "-D", (m_dir / "data").string(), "-p",
                        std::to_string(m_port), "-c", "listen_addresses=127.0.0.1", "-c",
                        "unix_socket_directories=" + m_dir.path().string(), "-c", "fsync=off", "-c",
                        "full_page_writes=off", "-c", "lc_messages=C"},
                       who, true);
    if (!child) return std::unexpected(child.error());
    m_pid = child->pid;
    // The thread owns the descriptor and goes on reading after the ready line, since a server with
    // a full pipe would block when it logs.
    m_reader = std::thread([this, fd = child->output] {
        char buffer[4096];
        for (;;) {
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            // Locked only after the read, which can block for as long as the server is silent
            // while others need the mutex.
            std::lock_guard lock(m_mutex);
            if (n <= 0) {
                m_closed = true;
                m_changed.notify_all();
                break;
            }
            m_log.append(buffer, static_cast<std::size_t>(n));
            // Searches this run's whole text and not just the new piece, because the line may be
            // split between two reads.
            if (!m_ready && m_log.find(kReadyLine, m_runStart) != std::string::npos) {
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
    // The reader needs this mutex to record the end of the output, and log() below locks it as
    // well; holding it across the join would deadlock.
    lock.unlock();
    // If the wait settled without the ready line, the output has closed and the server is ending
    // by itself; only a timeout needs the signal.
    if (!settled) ::kill(m_pid, SIGQUIT);
    waitFor(m_pid);
    m_pid = -1;
    m_reader.join();
    return std::unexpected("PostgreSQL did not start:\n" + lastLines(log(), 10));
}

PostgresServer::~PostgresServer() { stop(); }

void PostgresServer::stop(Shutdown how) {
    // Makes a repeated stop harmless, and matters for kill as well: a pid of -1 there would signal
    // every process the user may reach.
    if (m_pid < 0) return;
    // The server's own signals for its two shutdowns.
    ::kill(m_pid, how == Shutdown::Fast ? SIGINT : SIGQUIT);
    waitFor(m_pid);
    m_pid = -1;
    // The reader finishes when the server's exit closes the pipe, so the join follows the wait. It
    // must be done before another launch, because assigning to a thread that is still joinable
    // terminates the program.
    if (m_reader.joinable()) m_reader.join();
}

// The port is not chosen anew, so URLs handed out earlier stay valid. If the launch fails, no
// server is left running.
std::expected<void, std::string> PostgresServer::restart(Shutdown how) {
    stop(how);
    return launch();
}

std::string PostgresServer::url(std::string_view database) const {
    return "postgresql://" + std::string(kUser) + "@127.0.0.1:" + std::to_string(m_port) + "/" +
           std::string(database);
}

std::expected<std::string, std::string> PostgresServer::createDatabase() {
    // Names count up as test_1, test_2 and so on, and a failed creation still uses up its number.
    // They need no quoting in the SQL below.
    const std::string name = "test_" + std::to_string(++m_databases);
    PGconn* conn = PQconnectdb(url().c_str());
    std::string error;
    if (PQstatus(conn) != CONNECTION_OK) {
        // libpq owns the message, so it is copied before PQfinish frees it; the connection object
        // must be finished even when connecting failed.
        error = PQerrorMessage(conn);
    } else {
        PGresult* result = PQexec(conn, ("CREATE DATABASE " + name).c_str());
        if (PQresultStatus(result) != PGRES_COMMAND_OK) error = PQresultErrorMessage(result);
        PQclear(result);
    }
    PQfinish(conn);
    if (!error.empty()) return std::unexpected("create database " + name + ": " + error);
    return url(name);
}

// Returns a copy, since the reader may append to the log at any moment.
std::string PostgresServer::log() const {
    std::lock_guard lock(m_mutex);
    return m_log;
}

}  // namespace veltro::test
