/*
 * Reads analog inputs over one UDP socket that the constructor connects to the peer and the
 * destructor closes. Each read sends one request under a fresh invoke id and blocks until an
 * answer with that id arrives. The id counter belongs to the object and has no lock, so one client
 * serves one thread at a time.
 */
#include "raw_bacnet_client.h"

#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <string>
#include <system_error>

#include "bacnet/client_codec.h"

namespace deskbench {

RawBacnetClient::RawBacnetClient(const bacnet::Endpoint& peer)
{
    fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0) throw std::system_error(errno, std::generic_category(), "socket");
    const timeval answerLimit{3, 0};
    const sockaddr_in address = peer.toSockaddr();
    if (setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &answerLimit, sizeof answerLimit) != 0 ||
        connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        // errno is saved first because close() may change it. The socket is closed by hand, as the
        // destructor does not run when a constructor throws.
        const int error = errno;
        close(fd_);
        throw std::system_error(error, std::generic_category(), "connect to " + peer.text());
    }
}

RawBacnetClient::~RawBacnetClient()
{
    close(fd_);
}

float RawBacnetClient::readAnalogInput(std::uint32_t instance)
{
    bacnet::ReadPropertyRequest request;
    request.object = {bacnet::kObjectAnalogInput, instance};
    // The first request has id 1; after 255 the 8-bit counter wraps to 0.
    const std::uint8_t invokeId = ++invokeId_;
    const bacnet::Bytes frame = bacnet::encodeReadPropertyRequest(invokeId, request);
    if (send(fd_, frame.data(), frame.size(), 0) != static_cast<ssize_t>(frame.size()))
        throw std::runtime_error("raw read of " + std::to_string(instance) + ": send failed");
    std::uint8_t answer[1500];
    for (;;) {
        const ssize_t size = recv(fd_, answer, sizeof answer, 0);
        if (size < 0)
            throw std::runtime_error("raw read of " + std::to_string(instance) + ": no answer");
        const bacnet::Answer decoded = bacnet::decodeReadPropertyAnswer(answer, static_cast<std::size_t>(size));
        // An answer with another id, such as a late one to an earlier read, is dropped and the
        // wait goes on.
        if (decoded.invokeId != invokeId) continue;
        if (decoded.kind != bacnet::Answer::Kind::Value)
            throw std::runtime_error("raw read of " + std::to_string(instance) + ": " + decoded.text);
        return decoded.value;
    }
}

}  // namespace deskbench
