#pragma once

#include <cstddef>

// The memory of the running process at one moment: what the kernel reports in
// /proc/self/status and what the C library's allocator has handed out.
struct ProcessMemory {
    std::size_t residentKiB = 0;  // VmRSS
    std::size_t virtualKiB = 0;   // VmSize
    std::size_t threads = 0;      // Threads
    std::size_t heapBytes = 0;    // allocated by malloc, all arenas and mmapped blocks

    static ProcessMemory Current();
};
