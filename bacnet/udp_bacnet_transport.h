#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

#include "transport.h"
#include "device_address.h"
#include "endpoint.h"
#include "protocol.h"
#include "udp_peer_socket.h"

namespace bacnet {

// ReadProperty over BACnet/IP to one peer device, from a UDP socket of its
// own on an ephemeral port (or at a local endpoint it is given), connected
// to the peer (for a routed device: to its router, every request carrying
// the device's DNET/DADR). An answer counts only when it carries the invoke
// id of the request just sent; anything else (late answers to earlier
// requests, datagrams whose invoke id cannot be read) is passed over, and
// counted in the text of a timeout. A peer whose port is closed is told
// apart from one that does not answer.
class UdpBacnetTransport : public Transport {
public:
    static constexpr std::chrono::milliseconds kDefaultApduTimeout{3000};

    // Throws std::system_error when no socket can be bound. With local,
    // the socket binds there, sharing its port (a client of a simulated
    // device at the port of the simulator's one socket, see
    // BacnetSimulator::clientEndpoint), instead of an ephemeral port.
    explicit UdpBacnetTransport(const DeviceAddress& peer,
                                std::chrono::milliseconds apduTimeout = kDefaultApduTimeout,
                                const std::optional<Endpoint>& local = std::nullopt);
    explicit UdpBacnetTransport(const Endpoint& peer,
                                std::chrono::milliseconds apduTimeout = kDefaultApduTimeout,
                                const std::optional<Endpoint>& local = std::nullopt)
        : UdpBacnetTransport(DeviceAddress(peer), apduTimeout, local)
    {
    }

    int send(int objectType, unsigned int instance, int property, unsigned int arrayIndex,
             std::string& problem) override;
    int receive(float& value, std::string& problem) override;
    void cancel() override;

    Endpoint local() const;
    std::uint8_t lastInvokeId() const;

private:
    int fail(std::string& problem, const std::string& text);

    const DeviceAddress peer_;
    const std::chrono::milliseconds apduTimeout_;
    std::unique_ptr<UdpPeerSocket> socket_;
    // Received into: off the stack of the thread that reads, which thousands
    // of devices each have, so that the answer's decoding fits its pages.
    const std::unique_ptr<std::uint8_t[]> frame_;
    mutable std::mutex mutex_;
    std::uint8_t invokeId_ = 0xFF;
    bool awaiting_ = false;
    ReadPropertyRequest request_;
};

}  // namespace bacnet
