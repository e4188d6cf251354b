#pragma once

#include <optional>
#include <string>

namespace ktohost::web {

// Where --http listens: "PORT" (on 127.0.0.1), "ADDR:PORT" or "[ADDR6]:PORT".
struct HttpAddress {
    std::string host;
    unsigned int port = 0;  // 0: a free port
    bool loopback = true;

    // "http://HOST:PORT/" with the port actually bound.
    std::string url(unsigned int boundPort) const;
};

// Whether the address is a loopback one: 127.0.0.0/8, "localhost" or "::1".
bool isLoopbackAddress(const std::string& address);

// The address, or why it is not one (for the usage error).
std::optional<HttpAddress> parseHttpAddress(const std::string& text, std::string& problem);

}  // namespace ktohost::web
