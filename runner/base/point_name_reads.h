#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "base/point_names.h"

namespace bacnet {
class UdpSocket;
}

namespace ktohost {

// The point names of a run's devices, read while the run goes on: a few
// threads of its own each read one address at a time (readPointNames), so
// that devices that never answer cost the run nothing but these reads,
// and a stop ends every read at once.
class PointNameReads {
public:
    // Reads side by side at most.
    static constexpr std::size_t kReaders = 16;

    // Called once per address read, on a thread of the reads, never after
    // stop() returned.
    using OnRead = std::function<void(const std::string& address, const PointNames& names)>;

    // Starts reading each of addresses with the timeout of one exchange.
    PointNameReads(std::vector<std::string> addresses, std::chrono::milliseconds timeout,
                   OnRead onRead);
    // Stops.
    ~PointNameReads();
    PointNameReads(const PointNameReads&) = delete;
    PointNameReads& operator=(const PointNameReads&) = delete;

    // Ends the reads under way without waiting for their answers, starts
    // no other and waits for the threads. Calling it again changes nothing.
    void stop();

private:
    void readEach();
    void readOne(const std::string& address);

    const std::vector<std::string> addresses_;
    const std::chrono::milliseconds timeout_;
    const OnRead onRead_;
    std::mutex mutex_;  // guards what follows
    std::size_t next_ = 0;
    bool stopping_ = false;
    std::set<bacnet::UdpSocket*> reading_;
    std::vector<std::thread> readers_;
};

}  // namespace ktohost
