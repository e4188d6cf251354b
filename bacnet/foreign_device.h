#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>

#include "endpoint.h"
#include "udp_socket.h"

namespace bacnet {

// A refused or unanswered registration; the text names the BBMD and the outcome.
class RegistrationError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A stop was asked for while the registration waited for its BVLC-Result.
class RegistrationStopped : public std::runtime_error {
public:
    RegistrationStopped() : std::runtime_error("stopped while registering as a foreign device") {}
};

// The registration of a socket as a foreign device with a BBMD, so that
// what the BBMD distributes reaches the socket: registers on construction,
// renews at half its time to live, deletes its entry of the BBMD's
// foreign-device table on destruction.
class ForeignDevice {
public:
    static constexpr std::chrono::milliseconds kResultWait{3000};

    // Sends Register-Foreign-Device from socket and waits up to resultWait
    // for the BBMD's BVLC-Result, asking stopRequested (when given) at least
    // every 10 ms. Throws RegistrationError on a NAK or no result, and
    // RegistrationStopped when a stop came first. Other datagrams arriving
    // meanwhile are dropped.
    ForeignDevice(UdpSocket& socket, const Endpoint& bbmd, std::chrono::seconds timeToLive,
                  const std::function<bool()>& stopRequested = {},
                  std::chrono::milliseconds resultWait = kResultWait);
    ~ForeignDevice();
    ForeignDevice(const ForeignDevice&) = delete;
    ForeignDevice& operator=(const ForeignDevice&) = delete;

    const Endpoint& bbmd() const { return bbmd_; }
    // Sends a renewal when half the time to live has passed since the last;
    // its BVLC-Result arrives on the socket among other datagrams.
    void renewIfDue();
    // When the next renewal is due.
    std::chrono::steady_clock::time_point renewalDue() const;

private:
    UdpSocket& socket_;
    const Endpoint bbmd_;
    const std::chrono::seconds timeToLive_;
    std::chrono::steady_clock::time_point registeredAt_;
};

// The address the socket's datagrams to peer come from, as peer sees it: the
// socket's own when bound to one, else the local address the kernel sends
// from toward peer.
Endpoint addressSeenBy(const UdpSocket& socket, const Endpoint& peer);

}  // namespace bacnet
