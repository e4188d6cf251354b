#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "bvlc.h"
#include "endpoint.h"

namespace bacnet {

// Asks a BBMD for its broadcast-distribution or foreign-device table: one
// Read-BDT or Read-FDT from a free port, waiting up to wait for the answer.
// Throws std::runtime_error naming the BBMD when it refuses (a BVLC-Result
// NAK) or gives no answer.
std::vector<BdtEntry> readBroadcastDistributionTable(const Endpoint& bbmd,
                                                     std::chrono::milliseconds wait);
std::vector<FdtEntry> readForeignDeviceTable(const Endpoint& bbmd, std::chrono::milliseconds wait);

// The tables as ktohost prints them, one entry a line under a heading.
std::string bdtText(const Endpoint& bbmd, const std::vector<BdtEntry>& table);
std::string fdtText(const Endpoint& bbmd, const std::vector<FdtEntry>& table);

}  // namespace bacnet
