#pragma once

#include <string>

namespace deskbench {

// The least a thread-per-device reader costs, the floor for anything that
// keeps the host's blocking read: devices threads, each waiting 5 s on a
// condition variable of its own and then reading the four present-values
// from peer with RawBacnetClient, phases spread evenly over the period.
// Prints "started threads=N", then on each SIGUSR2 the counts so far
// ("rounds=N failed=M"); returns 0 on SIGTERM or SIGINT once every thread
// has ended. Run as a process of its own, so that it can be measured
// whole, like the runner.
int RunThreadFloor(const std::string& peer, unsigned int devices);

}  // namespace deskbench
