#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "bvlc.h"
#include "datagram_loop.h"
#include "endpoint.h"
#include "udp_socket.h"

namespace bacnet {

// A BACnet/IP broadcast management device for a B/IP network on loopback,
// where a broadcast reaches one port only: the network is the list of its
// devices' addresses. A broadcast on the network (a datagram from one of its
// devices) goes as Forwarded-NPDU, naming the device, to every peer BBMD of
// the broadcast-distribution table and every registered foreign device; a
// Forwarded-NPDU from a peer, or a foreign device's
// Distribute-Broadcast-To-Network, goes to every device of the network (and
// to the foreign devices, and from a foreign device to the peers too).
// Answers Register-Foreign-Device (or refuses it with NAK 0x0030),
// Delete-Foreign-Device-Table-Entry, Read-BDT and Read-FDT.
class Bbmd {
public:
    // A foreign device is kept this long past its time to live.
    static constexpr std::chrono::seconds kGracePeriod{30};

    struct Options {
        Endpoint address;                   // where the BBMD listens
        std::vector<Endpoint> peers;        // the other BBMDs of its table
        std::vector<Endpoint> devices;      // the devices of its network
        bool acceptForeignDevices = true;
        // Told one line per registration and per message passed on; empty: none.
        std::function<void(const std::string&)> journal;
    };

    // Binds and starts. Throws std::system_error when it cannot bind.
    explicit Bbmd(Options options);
    ~Bbmd();
    Bbmd(const Bbmd&) = delete;
    Bbmd& operator=(const Bbmd&) = delete;

    Endpoint endpoint() const { return socket_.local(); }
    std::vector<FdtEntry> foreignDevices() const;

private:
    struct Foreign {
        Endpoint address;
        std::uint16_t timeToLive = 0;
        std::chrono::steady_clock::time_point expires;
    };

    void handle(const Datagram& datagram);
    void registerForeign(const Datagram& datagram, std::uint16_t timeToLive);
    void distribute(const Endpoint& origin, const std::uint8_t* npdu, std::size_t size,
                    bool toDevices, bool toPeers, const Endpoint& except);
    void dropExpired();
    bool isDevice(const Endpoint& sender) const;
    bool isForeign(const Endpoint& sender) const;
    void tell(const std::string& line) const;

    Options options_;
    UdpSocket socket_;
    mutable std::mutex mutex_;
    std::vector<Foreign> foreign_;  // guarded by mutex_
    std::unique_ptr<DatagramLoop> loop_;
};

}  // namespace bacnet
