#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "datagram_loop.h"
#include "endpoint.h"
#include "npdu.h"
#include "udp_socket.h"

namespace bacnet {

// A BACnet router between a B/IP network (its own port) and one virtual
// network of devices with one-octet MACs 1..N, each in truth a B/IP device
// at an address of its own that only the router talks to. Requests that
// name the network and a MAC as DNET/DADR go to that device with the NPDU
// addresses taken off; its answers come back with SNET/SADR naming it. A
// Who-Is (local, global or to the network) goes to every device and their
// I-Ams to whoever asked in the last kAskersKept. Who-Is-Router-To-Network
// is answered with I-Am-Router-To-Network; a request for another network
// with Reject-Message-To-Network.
class Router {
public:
    static constexpr std::chrono::seconds kAskersKept{10};

    struct Options {
        Endpoint address;  // the router's port on the B/IP network
        // Also listened on, for what is broadcast on that network; nothing: none.
        std::optional<Endpoint> broadcast;
        std::uint16_t network = 1;
        std::vector<Endpoint> devices;  // MAC k+1 is devices[k]; at most 255
        // Told one line per request passed on; empty: none.
        std::function<void(const std::string&)> journal;
    };

    // Binds and starts. Throws std::system_error when it cannot bind and
    // std::invalid_argument for a network outside 1..65534 or more than 255 devices.
    explicit Router(Options options);
    ~Router();
    Router(const Router&) = delete;
    Router& operator=(const Router&) = delete;

    Endpoint endpoint() const { return outer_.local(); }

private:
    struct Pending {
        bool used = false;
        Endpoint asker;
        std::uint8_t invokeId = 0;
        std::uint8_t mac = 0;
    };
    struct Asker {
        Endpoint address;
        std::chrono::steady_clock::time_point at;
    };

    void fromNetwork(const Datagram& datagram);
    void fromDevice(const Datagram& datagram);
    void networkMessage(const Endpoint& asker, std::uint8_t type, const std::uint8_t* octets,
                        std::size_t size);
    void sendNetworkMessage(const Endpoint& to, std::uint8_t type, const Bytes& octets);
    void tell(const std::string& line) const;

    Options options_;
    UdpSocket outer_;
    UdpSocket inner_;
    std::unique_ptr<UdpSocket> broadcast_;
    std::mutex mutex_;
    std::array<Pending, 256> pending_{};  // by the invoke id sent to the device
    std::uint8_t nextInvokeId_ = 0;
    std::vector<Asker> askers_;
    std::unique_ptr<DatagramLoop> loop_;
};

}  // namespace bacnet
