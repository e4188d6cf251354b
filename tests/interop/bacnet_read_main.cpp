// bacnet_interop_read: reads present-value of analog-input objects from a
// BACnet/IP device with UdpBacnetTransport, one line per instance:
//   INSTANCE ok VALUE      or      INSTANCE fail PROBLEM
// Exits 2 on a usage error, else 0.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include "bacnet/endpoint.h"
#include "bacnet/protocol.h"
#include "bacnet/udp_bacnet_transport.h"

using namespace bacnet;

int main(int argc, char** argv)
{
    if (argc < 4) {
        std::cerr << "usage: bacnet_interop_read HOST:PORT TIMEOUT_MS INSTANCE...\n";
        return 2;
    }
    try {
        UdpBacnetTransport transport(parseEndpoint(argv[1]),
                                     std::chrono::milliseconds(std::stol(argv[2])));
        for (int i = 3; i < argc; ++i) {
            const unsigned long instance = std::stoul(argv[i]);
            float value = 0.0f;
            std::string problem;
            const bool got = transport.send(kObjectAnalogInput, static_cast<unsigned>(instance),
                                            kPropertyPresentValue, kArrayAll, problem) &&
                             transport.receive(value, problem);
            if (got) {
                std::printf("%lu ok %.9g\n", instance, static_cast<double>(value));
            } else {
                std::printf("%lu fail %s\n", instance, problem.c_str());
            }
        }
    } catch (const std::exception& error) {
        std::cerr << "bacnet_interop_read: " << error.what() << "\n";
        return 2;
    }
    return 0;
}
