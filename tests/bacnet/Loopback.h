#pragma once

#include <atomic>
#include <string>

#include "bacnet_ip/bacnet_simulator.h"
#include "bacnet_transport.h"

namespace bacnettest {

struct Reading {
    int got = 0;
    float value = 0.0f;
    std::string problem;
};

// One ReadProperty exchange through a transport, as the stand-in host makes it.
inline Reading readPoint(hostsim::BacnetTransport& transport, unsigned int instance,
                         int property = 85, unsigned int arrayIndex = 0xFFFFFFFFu,
                         int objectType = 0)
{
    Reading reading;
    if (!transport.send(objectType, instance, property, arrayIndex)) {
        reading.problem = "send failed";
        return reading;
    }
    reading.got = transport.receive(reading.value, reading.problem);
    return reading;
}

// Simulator options whose clock reads seconds, so that tests choose the moment.
inline hostsim::bacnet_ip::BacnetSimulator::Options optionsWithClock(std::atomic<double>& seconds)
{
    hostsim::bacnet_ip::BacnetSimulator::Options options;
    options.clock = [&seconds] { return seconds.load(); };
    return options;
}

}  // namespace bacnettest
