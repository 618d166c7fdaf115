#include "catalogue/http/platform/ready_set.h"

#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <array>
#include <cstdint>

namespace veltro::catalogue {
namespace {

// A worker thread's eventfd for ending its linger, closed when the thread ends.
struct OwnWaker {
    OwnWaker() : fd(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
    ~OwnWaker() {
        if (fd >= 0) ::close(fd);
    }
    OwnWaker(const OwnWaker&) = delete;
    OwnWaker& operator=(const OwnWaker&) = delete;
    const int fd;
};

class EpollSet final : public ReadySet {
  public:
    EpollSet(int epoll, int kick) : m_epoll(epoll), m_kick(kick) {}
    ~EpollSet() override {
        ::close(m_kick);
        ::close(m_epoll);
    }
    EpollSet(const EpollSet&) = delete;
    EpollSet& operator=(const EpollSet&) = delete;

    bool watchOnce(int socket, bool again) override {
        // One shot: reported once, then it stays in the set, disarmed, until it is watched
        // again or closed (closing takes it out).
        epoll_event event{};
        event.events = EPOLLIN | EPOLLRDHUP | EPOLLONESHOT;
        event.data.fd = socket;
        return epoll_ctl(m_epoll, again ? EPOLL_CTL_MOD : EPOLL_CTL_ADD, socket, &event) == 0;
    }

    std::vector<int> wait(std::chrono::milliseconds timeout) override {
        std::array<epoll_event, 128> events{};
        const int n = epoll_wait(m_epoll, events.data(), static_cast<int>(events.size()),
                                 static_cast<int>(timeout.count()));
        std::vector<int> ready;
        for (int i = 0; i < n; ++i) {
            const int socket = events[static_cast<std::size_t>(i)].data.fd;
            if (socket == m_kick) {
                std::uint64_t count = 0;
                [[maybe_unused]] const auto read = ::read(m_kick, &count, sizeof count);
                continue;
            }
            ready.push_back(socket);
        }
        return ready;
    }

    void kick() override {
        const std::uint64_t one = 1;
        // Cannot fail: the count is read back to 0 at each wake-up, far below its limit.
        [[maybe_unused]] const auto written = ::write(m_kick, &one, sizeof one);
    }

    int lingerHandle() override {
        thread_local const OwnWaker waker;
        std::uint64_t count = 0;
        [[maybe_unused]] const auto drained = ::read(waker.fd, &count, sizeof count);
        return waker.fd;
    }

    bool lingerOn(int socket, int handle, std::chrono::milliseconds timeout) override {
        // A signal cutting the wait short only ends the linger early: the caller parks it.
        pollfd either[2] = {{socket, POLLIN, 0}, {handle, POLLIN, 0}};
        if (::poll(either, 2, static_cast<int>(timeout.count())) <= 0) return false;
        return (either[0].revents & POLLIN) != 0;
    }

    void endLinger(int handle) override {
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto written = ::write(handle, &one, sizeof one);
    }

  private:
    const int m_epoll;
    const int m_kick;  // an eventfd in the set that ends a wait
};

}  // namespace

std::unique_ptr<ReadySet> ReadySet::open() {
    const int epoll = epoll_create1(EPOLL_CLOEXEC);
    const int kick = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.fd = kick;
    if (epoll < 0 || kick < 0 || epoll_ctl(epoll, EPOLL_CTL_ADD, kick, &event) != 0) {
        if (epoll >= 0) ::close(epoll);
        if (kick >= 0) ::close(kick);
        return nullptr;
    }
    return std::make_unique<EpollSet>(epoll, kick);
}

}  // namespace veltro::catalogue
