// bacnet_topology_dump: the datagrams that name a device's true address,
// from a BBMD and a router of our own in front of simulated devices: the
// I-Am a BBMD forwarded to us as a registered foreign device, the I-Am a
// router passed on from network 5, and our ReadProperty to that routed
// device. Prints them as text2pcap hex dumps (each from offset 0000), and
// writes to ADDRESSES_FILE the address ktohost makes of each, one a line:
// the forwarded device's, the routed device's, and the one requested.
// Usage: bacnet_topology_dump ADDRESSES_FILE

#include <chrono>
#include <cstdio>
#include <fstream>
#include <optional>
#include <string>

#include "Text2pcapDump.h"
#include "bacnet/bacnet_simulator.h"
#include "bacnet/bbmd.h"
#include "bacnet/client_codec.h"
#include "bacnet/device_address.h"
#include "bacnet/foreign_device.h"
#include "bacnet/router.h"
#include "bacnet/udp_socket.h"
#include "bacnet/who_is.h"

using namespace bacnet;

namespace {

constexpr Endpoint kLoopback{0x7F000001, 0};

// The first datagram on socket that decodes as an I-Am, within 3 s.
std::optional<Datagram> nextIAm(UdpSocket& socket)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (std::chrono::steady_clock::now() < deadline) {
        auto datagram = socket.receive(std::chrono::milliseconds(100));
        if (datagram && decodeIAm(datagram->bytes.data(), datagram->bytes.size())) return datagram;
    }
    return std::nullopt;
}

std::string addressOf(const Datagram& datagram)
{
    return senderAddress(datagram.bytes.data(), datagram.bytes.size(), datagram.sender)->text();
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: bacnet_topology_dump ADDRESSES_FILE\n");
        return 2;
    }
    BacnetSimulator::Options local;
    local.receiveBroadcasts = false;
    BacnetSimulator subnet(local);
    Bbmd::Options bbmdOptions;
    bbmdOptions.address = kLoopback;
    bbmdOptions.devices = {subnet.endpoint()};
    Bbmd bbmd(bbmdOptions);

    BacnetSimulator::Options behind = local;
    behind.devices = 2;
    behind.device.instance = 3000100;
    BacnetSimulator trunk(behind);
    Router::Options routing;
    routing.address = kLoopback;
    routing.network = 5;
    routing.devices = {trunk.endpoint(0), trunk.endpoint(1)};
    Router router(routing);

    UdpSocket desk(kLoopback);
    ForeignDevice registration(desk, bbmd.endpoint(), std::chrono::seconds(60));
    desk.sendTo(encodeDistributedWhoIs({}), bbmd.endpoint());
    const auto forwarded = nextIAm(desk);
    desk.sendTo(encodeWhoIs({InstanceRange{3000101, 3000101}}, false), router.endpoint());
    const auto routed = nextIAm(desk);
    if (!forwarded || !routed) {
        std::fprintf(stderr, "bacnet_topology_dump: no I-Am %s\n", forwarded ? "from the router" : "forwarded");
        return 1;
    }
    const DeviceAddress device = parseDeviceAddress(addressOf(*routed));
    const Bytes request = encodeReadPropertyRequest(
        1, {{kObjectAnalogInput, BacnetSimulator::kFirstInstance}, kPropertyPresentValue}, device.remote);

    printText2pcapDump(forwarded->bytes);
    printText2pcapDump(routed->bytes);
    printText2pcapDump(request);
    std::ofstream(argv[1]) << addressOf(*forwarded) << "\n" << addressOf(*routed) << "\n" << device.text() << "\n";
    return 0;
}
