#include "udp_bacnet_transport.h"

#include <cstring>
#include <stdexcept>

#include "client_codec.h"

namespace bacnet {

namespace {

// A free ephemeral port, never the standard BACnet/IP port: some stacks take
// datagrams from that port for their own broadcasts and drop them.
std::unique_ptr<UdpPeerSocket> openClientSocket(const Endpoint& peer,
                                                const std::optional<Endpoint>& shared)
{
    if (shared) return std::make_unique<UdpPeerSocket>(*shared, peer, true);
    const Endpoint local{peer.isLoopback() ? peer.address : 0, 0};
    auto socket = std::make_unique<UdpPeerSocket>(local, peer);
    if (socket->local().port != kDefaultPort) return socket;
    // The first socket stays bound while binding again, so the port differs.
    return std::make_unique<UdpPeerSocket>(local, peer);
}

// What a receive passed over before it timed out.
struct PassedOver {
    int otherInvokeIds = 0;
    int unreadable = 0;        // datagrams without a readable invoke id
    std::string firstProblem;  // what was wrong with the first of those

    std::string text() const
    {
        std::string text;
        if (otherInvokeIds > 0)
            text += ", ignored " + std::to_string(otherInvokeIds) + " answer(s) with another invoke id";
        if (unreadable > 0)
            text += ", passed over " + std::to_string(unreadable) +
                    " datagram(s) without a readable invoke id (" + firstProblem + ")";
        return text;
    }
};

}  // namespace

UdpBacnetTransport::UdpBacnetTransport(const DeviceAddress& peer,
                                       std::chrono::milliseconds apduTimeout,
                                       const std::optional<Endpoint>& local)
    : peer_(peer),
      apduTimeout_(apduTimeout),
      socket_(openClientSocket(peer.ip, local)),
      frame_(new std::uint8_t[kMaxFrame])
{
    if (apduTimeout.count() <= 0) throw std::invalid_argument("APDU timeout must be positive");
}

Endpoint UdpBacnetTransport::local() const
{
    return socket_->local();
}

std::uint8_t UdpBacnetTransport::lastInvokeId() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return invokeId_;
}

int UdpBacnetTransport::send(int objectType, unsigned int instance, int property,
                             unsigned int arrayIndex, std::string& problem)
{
    std::lock_guard<std::mutex> lock(mutex_);
    awaiting_ = false;
    if (objectType < 0 || property < 0) {
        problem = "no such object type or property";
        return 0;
    }
    const ReadPropertyRequest request{
        {static_cast<std::uint32_t>(objectType), instance}, static_cast<std::uint32_t>(property),
        arrayIndex};
    Bytes frame;
    try {
        frame = encodeReadPropertyRequest(static_cast<std::uint8_t>(invokeId_ + 1), request,
                                          peer_.remote);
    } catch (const std::invalid_argument& error) {
        problem = error.what();
        return 0;
    }
    ++invokeId_;
    if (const int error = socket_->send(frame); error != 0) {
        problem = std::strerror(error);
        return 0;
    }
    request_ = request;
    awaiting_ = true;
    return 1;
}

int UdpBacnetTransport::fail(std::string& problem, const std::string& text)
{
    awaiting_ = false;
    problem = text;
    return 0;
}

// Answers queued before the request was sent carry older invoke ids and are
// dropped here, so no drain is needed before a request.
int UdpBacnetTransport::receive(float& value, std::string& problem)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (socket_->closed()) return fail(problem, kCancelled);
    if (!awaiting_) return fail(problem, "no request awaiting an answer");

    const auto deadline = std::chrono::steady_clock::now() + apduTimeout_;
    PassedOver passedOver;
    std::uint8_t* const frame = frame_.get();
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        std::size_t size = 0;
        switch (socket_->receive(left, frame, kMaxFrame, size)) {
        case UdpPeerSocket::Received::Closed:
            return fail(problem, kCancelled);
        case UdpPeerSocket::Received::Refused:
            return fail(problem, "nothing is listening at " + peer_.ip.text());
        case UdpPeerSocket::Received::Timeout:
            return fail(problem, "timeout: no answer within " +
                                     std::to_string(apduTimeout_.count()) + " ms" +
                                     passedOver.text());
        case UdpPeerSocket::Received::Datagram:
            break;
        }
        const Answer answer = decodeReadPropertyAnswer(frame, size);
        if (answer.kind == Answer::Kind::NotAnswer) continue;
        // Such a datagram answers no request that can be named; a burst of
        // them must not fail the reads that follow.
        if (!answer.invokeId) {
            if (passedOver.unreadable++ == 0) passedOver.firstProblem = answer.text;
            continue;
        }
        if (*answer.invokeId != invokeId_) {
            ++passedOver.otherInvokeIds;
            continue;
        }
        if (answer.kind != Answer::Kind::Value) return fail(problem, answer.text);
        if (!(answer.about == request_))
            return fail(problem, "answer names another object or property than requested");
        awaiting_ = false;
        value = answer.value;
        return 1;
    }
}

void UdpBacnetTransport::cancel()
{
    socket_->close();
}

}  // namespace bacnet
