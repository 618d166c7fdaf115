/*
 * Counts heap bytes in process-wide atomics that the sanitizer's malloc and free hooks update
 * while a watch is on. The constructor zeroes the counters and stop reads them, so a second watch
 * would reset the first one's figures.
 */
#include "memory_watch.h"

#include <algorithm>
#include <atomic>

#if defined(__SANITIZE_ADDRESS__)
#define VELTRO_FUZZ_HOOKS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// Nested, because a preprocessor without __has_feature could not parse the call in the same
// condition.
#define VELTRO_FUZZ_HOOKS 1
#endif
#endif

#ifdef VELTRO_FUZZ_HOOKS
// The sanitizer allocator's interface; GCC ships no header for it.
extern "C" {
int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*,
                                                                  std::size_t),
                                              void (*free_hook)(const volatile void*));
std::size_t __sanitizer_get_allocated_size(const volatile void* p);
}
#endif

namespace veltro::fuzz {
namespace {

std::atomic<bool> watching{false};
// Signed: blocks taken before the watch started may be freed while it runs.
std::atomic<long long> held{0};
std::atomic<long long> peakHeld{0};

#ifdef VELTRO_FUZZ_HOOKS
void onMalloc(const volatile void*, std::size_t size) {
    if (!watching.load(std::memory_order_relaxed)) return;
    // fetch_add returns the old value, so the size is added again to get the new total.
    const long long now =
        held.fetch_add(static_cast<long long>(size)) + static_cast<long long>(size);
    long long peak = peakHeld.load();
    // A failed exchange reloads `peak`, so the loop ends once this or another thread has stored at
    // least `now`.
    while (now > peak && !peakHeld.compare_exchange_weak(peak, now)) {
    }
}
void onFree(const volatile void* p) {
    if (!watching.load(std::memory_order_relaxed) || p == nullptr) return;
    held.fetch_sub(static_cast<long long>(__sanitizer_get_allocated_size(p)));
}
bool installHooks() { return __sanitizer_install_malloc_and_free_hooks(onMalloc, onFree) != 0; }
#else
bool installHooks() { return false; }
#endif

bool hooksInstalled() {
    static const bool installed = installHooks();
    return installed;
}

}  // namespace

MemoryWatch::MemoryWatch() {
    // Installed before counting starts.
    hooksInstalled();
    held = 0;
    peakHeld = 0;
    watching = true;
}

MemoryWatch::~MemoryWatch() { watching = false; }

MemoryWatch::Result MemoryWatch::stop() {
    // Counting stops first, so that building the result cannot change it. If 100 older bytes were
    // freed and 60 taken, held is -40 and end reads 0.
    watching = false;
    return Result{hooksInstalled(), static_cast<std::size_t>(std::max(0LL, peakHeld.load())),
                  static_cast<std::size_t>(std::max(0LL, held.load()))};
}

}  // namespace veltro::fuzz
