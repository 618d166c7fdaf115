#pragma once

#include <sys/types.h>

#include <condition_variable>
#include <expected>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "temp_dir.h"

namespace veltro::test {

// A real PostgreSQL server for a test program: a fresh cluster (initdb) in a temporary
// folder, listening on a free loopback port with its Unix socket in that folder, trust
// authentication for loopback only, stopped and removed with the object. initdb and the
// server refuse to run as root, so a root test process runs them as the user "nobody" and
// gives the folder to that user. On Linux the server dies with the test process, so a crashed
// test leaves no server behind.
class PostgresServer {
  public:
    ~PostgresServer();
    PostgresServer(const PostgresServer&) = delete;
    PostgresServer& operator=(const PostgresServer&) = delete;

    // Where initdb and postgres are looked for: $VELTRO_POSTGRES_BIN, else the build's default.
    static std::string binDir();
    // Empty when the server's programs are there; otherwise why a test needing them skips.
    static std::string missingReason();

    // Creates and starts a cluster; the error holds the server's last log lines.
    static std::expected<std::unique_ptr<PostgresServer>, std::string> start();
    // One server for the whole test program, started at the first call and stopped at exit.
    // Null (with the reason in `error`) when it could not be started.
    static PostgresServer* shared(std::string* error = nullptr);

    // "postgresql://veltro@127.0.0.1:PORT/DATABASE".
    std::string url(std::string_view database = "postgres") const;
    // A new empty database with a name not used before by this server; its URL.
    std::expected<std::string, std::string> createDatabase();

    // Fast: clients are disconnected and the cluster is closed cleanly. Immediate: every
    // process quits at once, as in a crash, and the next start recovers from the log.
    enum class Shutdown { Fast, Immediate };
    // A shutdown and a start on the same port and data.
    std::expected<void, std::string> restart(Shutdown how = Shutdown::Fast);
    void stop(Shutdown how = Shutdown::Fast);
    int port() const { return m_port; }
    // What the server wrote to its log so far.
    std::string log() const;

  private:
    PostgresServer() = default;
    std::expected<void, std::string> initialise();
    std::expected<void, std::string> launch();

    TempDir m_dir;
    int m_port = 0;
    uid_t m_uid = 0;
    gid_t m_gid = 0;
    bool m_dropPrivileges = false;
    pid_t m_pid = -1;
    int m_databases = 0;
    std::thread m_reader;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::string m_log;
    std::size_t m_runStart = 0;  // where the current run's log begins
    bool m_ready = false;
    bool m_closed = false;
};

}  // namespace veltro::test
