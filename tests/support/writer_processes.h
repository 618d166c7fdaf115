#pragma once

// Child processes for the tests of writers: one that holds a lock as a live writer does,
// and one killed in the middle of its work.

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <stdexcept>

namespace veltro::test {

// Another process that holds an exclusive flock on `path` (a file or a folder), as a live
// writer holds its own, until this object goes. The constructor returns once the lock is
// held.
class LockHolder {
  public:
    explicit LockHolder(const std::filesystem::path& path) {
        if (::pipe(m_ready) != 0 || ::pipe(m_end) != 0) throw std::runtime_error("pipe");
        m_pid = ::fork();
        if (m_pid == 0) {
            const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK);
            char c = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? 'y' : 'n';
            (void)!::write(m_ready[1], &c, 1);
            (void)!::read(m_end[0], &c, 1);
            ::_exit(0);
        }
        char c = 0;
        if (::read(m_ready[0], &c, 1) != 1 || c != 'y') throw std::runtime_error("no lock");
    }
    ~LockHolder() {
        char c = 'x';
        (void)!::write(m_end[1], &c, 1);
        int status = 0;
        ::waitpid(m_pid, &status, 0);
        for (int fd : {m_ready[0], m_ready[1], m_end[0], m_end[1]}) ::close(fd);
    }
    LockHolder(const LockHolder&) = delete;
    LockHolder& operator=(const LockHolder&) = delete;

  private:
    int m_ready[2] = {-1, -1};
    int m_end[2] = {-1, -1};
    pid_t m_pid = -1;
};

// Runs `work` in a child whose files may grow to `limit` bytes: the write that would pass
// it kills the child (SIGXFSZ) in the middle of its work, as a kill at that moment would.
// Answers whether the child died so.
template <class Work>
bool killedAtFileSize(unsigned long limit, const Work& work) {
    const pid_t child = ::fork();
    if (child == 0) {
        // The log may go to a file, which the limit would cut short instead of the work.
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, STDOUT_FILENO);
        ::dup2(null, STDERR_FILENO);
        std::signal(SIGXFSZ, SIG_DFL);
        rlimit none{0, 0};
        ::setrlimit(RLIMIT_CORE, &none);
        rlimit size{};
        ::getrlimit(RLIMIT_FSIZE, &size);
        size.rlim_cur = limit;
        ::setrlimit(RLIMIT_FSIZE, &size);
        work();
        ::_exit(0);
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child) return false;
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ;
}

}  // namespace veltro::test
