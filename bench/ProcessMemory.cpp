/*
 * Takes a snapshot of the calling process, with sizes and thread count read from the kernel's
 * status text and heap bytes from mallinfo2.
 */
#include "ProcessMemory.h"

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

#include <malloc.h>

ProcessMemory ProcessMemory::Current()
{
    ProcessMemory memory;
    std::ifstream status("/proc/self/status");
    if (!status) throw std::runtime_error("cannot read /proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        std::istringstream fields(line);
        std::string key;
        std::size_t value = 0;
        // Lines whose second word is not a number are skipped; "VmRSS: 5120 kB" gives 5120, the
        // unit unread.
        if (!(fields >> key >> value)) continue;
        if (key == "VmRSS:") memory.residentKiB = value;
        else if (key == "VmSize:") memory.virtualKiB = value;
        else if (key == "Threads:") memory.threads = value;
    }
    const struct mallinfo2 heap = mallinfo2();
    memory.heapBytes = heap.uordblks + heap.hblkhd;
    return memory;
}
