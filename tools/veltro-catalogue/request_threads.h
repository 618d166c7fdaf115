#pragma once

#include <cstddef>

namespace veltro::catalogue::tool {

// serve's request threads when --max-connections is not given: 8 for each core this process
// may run on (taskset and cgroup CPU sets count, as the system reports them), from 16 to 64.
// The lists are answered from memory, so threads beyond a few per core only take turns on the
// cores: 64 threads on 2 cores doubled the names query's p99 behind a front against 16, at the
// same rate. The 16 at least leave room for requests that wait on the database.
std::size_t defaultRequestThreads();

}  // namespace veltro::catalogue::tool
