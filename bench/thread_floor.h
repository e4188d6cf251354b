#pragma once

#include <string>

namespace deskbench {

// The least a thread-per-device reader costs, the floor for anything that
// keeps the host's blocking read, started as the runner starts its devices:
// devices threads, started back to back, each with a connected UDP socket
// of its own, reading the four present-values with one blocking send and
// one blocking receive each (requests encoded once), then waiting 5 s on a
// futex with a relative timeout. With peer empty the process serves the
// devices itself with the runner's built-in simulator, each thread reading
// a simulated device of its own; otherwise every thread reads peer.
// Prints "started threads=N", then on each SIGUSR2 the counts so far
// ("rounds=N failed=M"); returns 0 on SIGTERM or SIGINT once every thread
// has ended. Run as a process of its own, so that it can be measured
// whole, like the runner.
int RunThreadFloor(const std::string& peer, unsigned int devices);

}  // namespace deskbench
