#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <cstddef>
#include <string_view>

namespace veltro {

// The shape of write(2), so that a test can put a failing write in its place.
using WriteCall = ssize_t (*)(int fd, const void* data, std::size_t size);

// Writes all of `data` to `fd`, resuming after short writes and interruptions. On failure
// returns false with errno set; a write that takes nothing counts as EIO, so that a file
// that stops accepting bytes ends the loop instead of spinning in it.
bool writeAll(int fd, std::string_view data, WriteCall write = ::write);

}  // namespace veltro
