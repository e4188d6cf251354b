#pragma once

#include "endpoint.h"

namespace bacnet {

// A UDP socket (close-on-exec) bound to local; port 0 takes a free one.
// With sharePort, bound with SO_REUSEADDR: beside a socket that lets its
// port be shared (a simulator's LoopbackSocket), on an address of its own.
// Throws std::system_error naming the step that failed.
int boundUdpSocket(const Endpoint& local, bool sharePort = false);

// The address and port the socket is bound to.
Endpoint localEndpointOf(int fd);

}  // namespace bacnet
