#include "service/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "service/platform/parent_death.h"
#include "util/unique_fd.h"

namespace veltro {
namespace {

constexpr std::chrono::seconds kTermGrace{5};

}  // namespace

std::string describeWaitStatus(int status) {
    if (WIFEXITED(status)) return "exit status " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status)) return "signal " + std::to_string(WTERMSIG(status));
    return "wait status " + std::to_string(status);
}

std::expected<std::unique_ptr<ChildProcess>, Error> ChildProcess::start(
    const ChildCommand& command) {
    UniqueFd log(::open(command.logFile.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600));
    if (log.get() < 0) return std::unexpected(Error::fromErrno("open", command.logFile, errno));
    UniqueFd devNull(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    if (devNull.get() < 0) return std::unexpected(Error::fromErrno("open", "/dev/null", errno));
    int watch[2] = {-1, -1};
    int execReport[2] = {-1, -1};
    if (::pipe(watch) != 0)
        return std::unexpected(Error::fromErrno("pipe", command.program, errno));
    UniqueFd watchRead(watch[0]);
    UniqueFd watchWrite(watch[1]);
    if (::pipe(execReport) != 0) {
        return std::unexpected(Error::fromErrno("pipe", command.program, errno));
    }
    UniqueFd reportRead(execReport[0]);
    UniqueFd reportWrite(execReport[1]);
    // Close-on-exec everywhere: no other child of this process inherits any of them, and the
    // exec closes the report pipe, which tells the waiting thread that it succeeded.
    for (const int fd : {watch[0], watch[1], execReport[0], execReport[1]}) {
        ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    }

    // Everything the child needs is made before the fork: after it only async-signal-safe
    // calls are allowed.
    std::vector<std::string> words;
    words.push_back(command.program);
    words.insert(words.end(), command.args.begin(), command.args.end());
    if (!command.pipeOption.empty()) {
        words.push_back(command.pipeOption);
        words.push_back(std::to_string(watch[0]));
    }
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    const pid_t parent = ::getpid();
    const bool passPipe = !command.pipeOption.empty();

    std::unique_ptr<ChildProcess> child(new ChildProcess());
    // Handed over under the child's mutex rather than a promise: the thread goes on after
    // the hand-over, and nothing of start()'s frame may be touched by then.
    const auto report = [self = child.get()](Spawned result) {
        std::lock_guard lock(self->m_mutex);
        self->m_spawned = result;
        self->m_ended.notify_all();
    };
    child->m_keeper = std::thread([&, report, self = child.get()] {
        const pid_t pid = ::fork();
        if (pid == 0) {
            if (!platform::endWithParent(parent)) ::_exit(127);
            if (::dup2(devNull.get(), STDIN_FILENO) < 0 || ::dup2(log.get(), STDOUT_FILENO) < 0 ||
                ::dup2(log.get(), STDERR_FILENO) < 0)
                ::_exit(127);
            if (passPipe) ::fcntl(watch[0], F_SETFD, 0);
            ::execv(argv[0], argv.data());
            const int error = errno;
            (void)!::write(execReport[1], &error, sizeof error);
            ::_exit(127);
        }
        if (pid < 0) {
            report({-1, errno});
            return;
        }
        // Without the parent's copy of its write end, the report pipe reads end-of-file at
        // the exec, or the exec's errno.
        reportWrite.close();
        int error = 0;
        ssize_t got = 0;
        do {
            got = ::read(reportRead.get(), &error, sizeof error);
        } while (got < 0 && errno == EINTR);
        if (got == static_cast<ssize_t>(sizeof error)) {
            int status = 0;
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
            report({-1, error});
            return;
        }
        report({pid, 0});
        self->keep(pid);
    });
    Spawned result;
    {
        std::unique_lock lock(child->m_mutex);
        child->m_ended.wait(lock, [&child] { return child->m_spawned.has_value(); });
        result = *child->m_spawned;
        if (result.pid > 0) child->m_pid = result.pid;
    }
    if (result.pid < 0) {
        child->m_keeper.join();
        return std::unexpected(Error::fromErrno("start", command.program, result.error));
    }
    child->m_pipeWrite = watchWrite.release();
    return child;
}

void ChildProcess::keep(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) break;
    }
    std::lock_guard lock(m_mutex);
    m_status = status;
    m_ended.notify_all();
}

std::optional<int> ChildProcess::waitStatus() const {
    std::lock_guard lock(m_mutex);
    return m_status;
}

ChildProcess::~ChildProcess() {
    {
        std::unique_lock lock(m_mutex);
        // m_pid stays -1 when the start failed; kill(-1) would reach every process.
        if (m_pid > 0 && !m_status) {
            ::kill(m_pid, SIGTERM);
            if (m_pipeWrite >= 0) ::close(std::exchange(m_pipeWrite, -1));
            if (!m_ended.wait_for(lock, kTermGrace, [this] { return m_status.has_value(); })) {
                ::kill(m_pid, SIGKILL);
            }
        }
    }
    if (m_keeper.joinable()) m_keeper.join();
    if (m_pipeWrite >= 0) ::close(m_pipeWrite);
}

}  // namespace veltro
