/*
 * Runs a set of loopback UDP sockets, one per simulated device, all served by a single thread. The
 * constructor opens the sockets and then starts the thread, which polls them, answers matching
 * Who-Is requests and counts other datagrams. The counts are shared with callers under mutex_,
 * while the socket list stays fixed after construction and is read without it.
 */
#include "silent_devices.h"

#include <poll.h>

#include "who_is.h"

namespace bacnet {

namespace {

// How often the serving thread looks at the stop.
constexpr int kPollMs = 20;

}  // namespace

SilentDevices::SilentDevices(std::size_t count, std::uint32_t firstInstance)
    : firstInstance_(firstInstance), heard_(count)
{
    // Port 0 lets the system pick a free port; endpoint() reports which one it was.
    for (std::size_t device = 0; device < count; ++device)
        sockets_.push_back(std::make_unique<UdpSocket>(Endpoint{0x7F000001, 0}));
    // Started last, since serve() uses the sockets and counters at once.
    thread_ = std::thread([this] { serve(); });
}

SilentDevices::~SilentDevices()
{
    // The flag must be set before the join, or serve() would never return. An idle thread notices
    // it within about kPollMs.
    stopping_ = true;
    thread_.join();
}

// Throws std::out_of_range for an index not below size(), as do the two counters' accessors.
Endpoint SilentDevices::endpoint(std::size_t device) const
{
    return sockets_.at(device)->local();
}

std::size_t SilentDevices::requests(std::size_t device) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return heard_.at(device).requests;
}

std::optional<std::chrono::steady_clock::time_point> SilentDevices::firstRequestAt(
    std::size_t device) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return heard_.at(device).first;
}

void SilentDevices::serve()
{
    std::vector<pollfd> polled;
    // Entry k belongs to sockets_[k], so one index serves for socket, instance and counter.
    for (const auto& socket : sockets_) polled.push_back({socket->descriptor(), POLLIN, 0});
    while (!stopping_) {
        // Covers both a timeout and a failed poll; either way the stop flag is looked at again.
        if (::poll(polled.data(), polled.size(), kPollMs) <= 0) continue;
        for (std::size_t device = 0; device < polled.size(); ++device) {
            if (!(polled[device].revents & POLLIN)) continue;
            UdpSocket& socket = *sockets_[device];
            // Empties the socket without waiting, as several datagrams may be queued behind one
            // poll event.
            while (auto datagram = socket.receive(std::chrono::milliseconds(0))) {
                const auto whoIs = decodeWhoIs(datagram->bytes.data(), datagram->bytes.size());
                const auto instance = static_cast<std::uint32_t>(firstInstance_ + device);
                if (whoIs) {
                    if (whoIs->asks(instance)) {
                        IAm iAm;
                        iAm.deviceInstance = instance;
                        socket.sendTo(encodeIAm(iAm), datagram->sender);
                    }
                    // A Who-Is is never counted, even when its range leaves this device out and no
                    // I-Am is sent.
                    continue;
                }
                std::lock_guard<std::mutex> lock(mutex_);
                Heard& heard = heard_[device];
                // The old count is compared, so the time is stored for the first datagram only.
                if (heard.requests++ == 0) heard.first = std::chrono::steady_clock::now();
            }
        }
    }
}

}  // namespace bacnet
