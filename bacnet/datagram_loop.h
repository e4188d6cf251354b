#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <vector>

#include "stack_thread.h"
#include "udp_socket.h"

namespace bacnet {

// A thread that hands every datagram arriving on a set of sockets to one
// handler, with the index of the socket it came on, and calls tick at least
// every tickEvery. Stopped and joined on destruction, without waiting out a
// poll. The sockets must outlive the loop.
class DatagramLoop {
public:
    using Handler = std::function<void(std::size_t socket, const Datagram& datagram)>;

    // Throws std::system_error when the thread or its wake-up cannot be made.
    DatagramLoop(std::vector<UdpSocket*> sockets, Handler handler, std::function<void()> tick,
                 std::chrono::milliseconds tickEvery);
    ~DatagramLoop();
    DatagramLoop(const DatagramLoop&) = delete;
    DatagramLoop& operator=(const DatagramLoop&) = delete;

private:
    void run();

    std::vector<UdpSocket*> sockets_;
    Handler handler_;
    std::function<void()> tick_;
    std::chrono::milliseconds tickEvery_;
    int wakeUp_ = -1;  // eventfd: the stop
    StackThread thread_;
};

}  // namespace bacnet
