#pragma once

#include <memory>

#include <json/value.h>

#include "bacnet/transport.h"

namespace hostsim {

// The transport a device configuration asks for:
//   {"address": "HOST:PORT", "transport": "bacnet/ip", "apduTimeoutMs": 3000,
//    "localAddress": "HOST:PORT"}
// gives a UdpBacnetTransport to HOST:PORT, or to the routed device
// HOST:PORT/NET:MAC ("apduTimeoutMs" optional; "localAddress", optional,
// the shared local endpoint it binds); any
// other "transport", or none, gives nullptr (the scripted transport stays).
// Throws std::invalid_argument when a bacnet/ip configuration is unusable.
std::shared_ptr<bacnet::Transport> transportFromConfig(const Json::Value& config);

}  // namespace hostsim
