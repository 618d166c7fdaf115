/*
 * Finds a listening socket by trying the process's descriptor numbers in turn, so it must run
 * after the server has started to listen.
 */
#include "listen_backlog.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>

namespace veltro::catalogue::tool {

bool widenListenBacklog(int port, int backlog) {
    rlimit files{};
    // Caps the scan at 65536 descriptors: a limit of 1024 tries 0 to 1023, an unlimited one stops
    // at the cap.
    const int last = ::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < 65536
                         ? static_cast<int>(files.rlim_cur)
                         : 65536;
    for (int fd = 0; fd < last; ++fd) {
        int accepting = 0;
        socklen_t length = sizeof accepting;
        // Skips closed descriptors, plain files and connected sockets.
        if (::getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &accepting, &length) != 0 || !accepting)
            continue;
        sockaddr_storage address{};
        socklen_t size = sizeof address;
        if (::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) continue;
        int bound = -1;
        if (address.ss_family == AF_INET) {
            bound = ntohs(reinterpret_cast<const sockaddr_in*>(&address)->sin_port);
        } else if (address.ss_family == AF_INET6) {
            bound = ntohs(reinterpret_cast<const sockaddr_in6*>(&address)->sin6_port);
        }
        // The first match decides; a refused listen also returns false.
        if (bound == port) return ::listen(fd, backlog) == 0;
    }
    return false;
}

}  // namespace veltro::catalogue::tool
