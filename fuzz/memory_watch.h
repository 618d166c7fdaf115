#pragma once

#include <cstddef>

namespace veltro::fuzz {

// Measures the heap a piece of code takes while it runs, through the sanitizer
// allocator's hooks; without a sanitizer nothing is measured. One watch at a time.
class MemoryWatch {
  public:
    struct Result {
        bool measured = false;
        std::size_t peak = 0;  // most bytes held at once, counted from the watch's start
        std::size_t end = 0;   // bytes still held when the watch stopped
    };

    MemoryWatch();
    ~MemoryWatch();
    MemoryWatch(const MemoryWatch&) = delete;
    MemoryWatch& operator=(const MemoryWatch&) = delete;

    Result stop();
};

}  // namespace veltro::fuzz
