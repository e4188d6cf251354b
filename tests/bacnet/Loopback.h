#pragma once

#include <atomic>
#include <string>

#include "bacnet/bacnet_simulator.h"
#include "bacnet/transport.h"

namespace bacnettest {

struct Reading {
    int got = 0;
    float value = 0.0f;
    std::string problem;
};

// One ReadProperty exchange through a transport, as the stand-in host makes it.
inline Reading readPoint(bacnet::Transport& transport, unsigned int instance,
                         int property = 85, unsigned int arrayIndex = 0xFFFFFFFFu,
                         int objectType = 0)
{
    Reading reading;
    if (!transport.send(objectType, instance, property, arrayIndex, reading.problem)) {
        reading.problem = "send failed: " + reading.problem;
        return reading;
    }
    reading.got = transport.receive(reading.value, reading.problem);
    return reading;
}

// Simulator options whose clock reads seconds, so that tests choose the moment.
inline bacnet::BacnetSimulator::Options optionsWithClock(std::atomic<double>& seconds)
{
    bacnet::BacnetSimulator::Options options;
    options.clock = [&seconds] { return seconds.load(); };
    return options;
}

}  // namespace bacnettest
