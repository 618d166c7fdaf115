#include "memory_reuse.h"

#include <cstdlib>  // defines __GLIBC__ where the C library is glibc

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace veltro::catalogue::tool {

void keepFreedMemoryForReuse() {
#if defined(__GLIBC__)
    // Setting either also stops glibc from adjusting them itself.
    mallopt(M_MMAP_THRESHOLD, 4 << 20);
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
#endif
}

}  // namespace veltro::catalogue::tool
