/*
 * Sizes the request thread pool from the cores the scheduler lets this process use: 4 cores give
 * 32 threads, 1 core gives the floor of 16.
 */
#include "request_threads.h"

#include <algorithm>
#include <thread>

#if defined(__linux__)
#include <sched.h>
#endif

namespace veltro::catalogue::tool {
namespace {

std::size_t usableCores() {
#if defined(__linux__)
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        return static_cast<std::size_t>(CPU_COUNT(&set));
    }
#endif
    // May return 0 when the count is not known; the clamp below then still gives 16.
    return std::thread::hardware_concurrency();
}

}  // namespace

std::size_t defaultRequestThreads() { return std::clamp<std::size_t>(8 * usableCores(), 16, 64); }

}  // namespace veltro::catalogue::tool
