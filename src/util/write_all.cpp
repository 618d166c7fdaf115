/*
 * Calls write in a loop, dropping from the view what each call accepted, until nothing is left;
 * empty data returns true without a call.
 */
#include "util/write_all.h"

#include <cerrno>

namespace veltro {

bool writeAll(int fd, std::string_view data, WriteCall write) {
    while (!data.empty()) {
        const ssize_t written = write(fd, data.data(), data.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (written == 0) {
            errno = EIO;
            return false;
        }
        data.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

}  // namespace veltro
