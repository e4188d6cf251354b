#pragma once

#include <chrono>
#include <cstddef>

namespace ktohost::web {

// What the page's server allows one client: the size of a request, the time
// it may take, and how long an answer may wait for its reader.
struct HttpLimits {
    std::size_t maxRequestLine = 8192;  // method, target and version: 414 beyond
    std::size_t maxHeaderCount = 100;   // 431 beyond
    std::size_t maxHeadBytes = 16384;   // request line and headers together: 431 beyond
    std::size_t maxBodyBytes = 1024;    // nothing takes a body: 413 beyond
    // From a request's first byte to its last: 408 after.
    std::chrono::milliseconds requestDeadline{10000};
    // An open connection with no request under way is closed after this.
    std::chrono::milliseconds idleTimeout{5000};
    // An answer whose reader takes nothing for this long is dropped.
    std::chrono::milliseconds writeStall{5000};
    // Open connections; a new one beyond closes the one idle the longest.
    std::size_t maxConnections = 256;
    // Threads that answer complete requests; event streams hold one each.
    std::size_t workers = 8;
    std::size_t maxRequestsPerConnection = 100;
};

}  // namespace ktohost::web
