// bacnet_exchange_dump: one ReadProperty exchange with the simulator, the
// request from the client codec and the simulator's answer as it arrived,
// printed as text2pcap hex dumps (each packet from offset 0000).
// Usage: bacnet_exchange_dump INSTANCE SECONDS (the simulator's moment).

#include <chrono>
#include <cstdio>
#include <string>

#include "bacnet/bacnet_simulator.h"
#include "bacnet/client_codec.h"
#include "bacnet/udp_socket.h"
#include "Text2pcapDump.h"

using namespace bacnet;

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: bacnet_exchange_dump INSTANCE SECONDS\n");
        return 2;
    }
    const auto instance = static_cast<std::uint32_t>(std::stoul(argv[1]));
    const double seconds = std::stod(argv[2]);
    BacnetSimulator::Options options;
    options.clock = [seconds] { return seconds; };
    BacnetSimulator simulator(options);

    UdpSocket client(Endpoint{0x7F000001, 0});
    const Bytes request =
        encodeReadPropertyRequest(5, {{kObjectAnalogInput, instance}, kPropertyPresentValue});
    if (!client.sendTo(request, simulator.endpoint())) return 1;
    auto answer = client.receive(std::chrono::milliseconds(3000));
    if (!answer) {
        std::fprintf(stderr, "bacnet_exchange_dump: no answer from the simulator\n");
        return 1;
    }
    printText2pcapDump(request);
    printText2pcapDump(answer->bytes);
    return 0;
}
