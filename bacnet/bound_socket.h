#pragma once

#include "endpoint.h"

namespace bacnet {

// A UDP socket (close-on-exec) bound to local; port 0 takes a free one.
// Throws std::system_error naming the step that failed.
int boundUdpSocket(const Endpoint& local);

// The address and port the socket is bound to.
Endpoint localEndpointOf(int fd);

}  // namespace bacnet
