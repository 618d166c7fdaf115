#pragma once

namespace veltro::catalogue::tool {

// glibc gives freed memory back to the system once the free space at the top of a heap
// passes 128 KB, and serves blocks over 128 KB (or its adjusted threshold) by mmap. serve's
// list answers are tens of kilobytes built on many threads, so each answer paid for page
// faults and for the other cores' TLBs being flushed as the memory came and went: half of a
// keyword search's CPU time. This keeps freed memory for reuse (up to 64 MB at each heap's
// top) and takes blocks of up to 4 MB from the heaps. Does nothing outside glibc.
void keepFreedMemoryForReuse();

}  // namespace veltro::catalogue::tool
