// bacnet_discovery_dump: our Who-Is for device instances LOW..HIGH, sent as
// a broadcast to the simulator's loopback broadcast address, and the I-Am
// the simulator answered with, printed as text2pcap hex dumps (each packet
// from offset 0000).
// Usage: bacnet_discovery_dump LOW HIGH

#include <chrono>
#include <cstdio>
#include <string>

#include "bacnet/bacnet_simulator.h"
#include "bacnet/udp_socket.h"
#include "bacnet/who_is.h"
#include "Text2pcapDump.h"

using namespace bacnet;

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: bacnet_discovery_dump LOW HIGH\n");
        return 2;
    }
    const InstanceRange range{static_cast<std::uint32_t>(std::stoul(argv[1])),
                              static_cast<std::uint32_t>(std::stoul(argv[2]))};
    BacnetSimulator simulator;
    if (!simulator.broadcastEndpoint()) {
        std::fprintf(stderr, "bacnet_discovery_dump: the simulator has no broadcast address\n");
        return 1;
    }

    UdpSocket asker(Endpoint{0x7F000001, 0});
    asker.allowBroadcast();
    const Bytes whoIs = encodeWhoIs({range}, true);
    if (!asker.sendTo(whoIs, *simulator.broadcastEndpoint())) return 1;
    auto iAm = asker.receive(std::chrono::milliseconds(3000));
    if (!iAm) {
        std::fprintf(stderr, "bacnet_discovery_dump: no I-Am from the simulator\n");
        return 1;
    }
    printText2pcapDump(whoIs);
    printText2pcapDump(iAm->bytes);
    return 0;
}
