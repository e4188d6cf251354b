#include "udp_bacnet_transport.h"

#include <stdexcept>

#include "client_codec.h"

namespace bacnet {

namespace {

// A free ephemeral port, never the standard BACnet/IP port: some stacks take
// datagrams from that port for their own broadcasts and drop them.
std::unique_ptr<UdpSocket> openClientSocket(const Endpoint& peer)
{
    const Endpoint local{peer.isLoopback() ? peer.address : 0, 0};
    auto socket = std::make_unique<UdpSocket>(local);
    if (socket->local().port != kDefaultPort) return socket;
    // The first socket stays bound while binding again, so the port differs.
    return std::make_unique<UdpSocket>(local);
}

std::string ignoredText(int otherInvokeIds, int otherSenders)
{
    std::string text;
    if (otherInvokeIds > 0)
        text += ", ignored " + std::to_string(otherInvokeIds) + " answer(s) with another invoke id";
    if (otherSenders > 0)
        text += ", ignored " + std::to_string(otherSenders) + " datagram(s) from other senders";
    return text;
}

}  // namespace

UdpBacnetTransport::UdpBacnetTransport(const Endpoint& peer, std::chrono::milliseconds apduTimeout)
    : peer_(peer), apduTimeout_(apduTimeout), socket_(openClientSocket(peer))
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
                             unsigned int arrayIndex)
{
    std::lock_guard<std::mutex> lock(mutex_);
    awaiting_ = false;
    if (objectType < 0 || property < 0) return 0;
    const ReadPropertyRequest request{
        {static_cast<std::uint32_t>(objectType), instance}, static_cast<std::uint32_t>(property),
        arrayIndex};
    Bytes frame;
    try {
        frame = encodeReadPropertyRequest(static_cast<std::uint8_t>(invokeId_ + 1), request);
    } catch (const std::invalid_argument&) {
        return 0;
    }
    ++invokeId_;
    // Whatever is queued now was sent before this request and cannot answer it.
    socket_->drain();
    if (!socket_->sendTo(frame, peer_)) return 0;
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

int UdpBacnetTransport::receive(float& value, std::string& problem)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (!awaiting_) return fail(problem, "no request awaiting an answer");

    const auto deadline = std::chrono::steady_clock::now() + apduTimeout_;
    int otherInvokeIds = 0;
    int otherSenders = 0;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        auto datagram = left.count() > 0 ? socket_->receive(left) : std::nullopt;
        if (!datagram) {
            return fail(problem, "timeout: no answer within " +
                                     std::to_string(apduTimeout_.count()) + " ms" +
                                     ignoredText(otherInvokeIds, otherSenders));
        }
        if (!(datagram->sender == peer_)) {
            ++otherSenders;
            continue;
        }
        const Answer answer =
            decodeReadPropertyAnswer(datagram->bytes.data(), datagram->bytes.size());
        if (answer.kind == Answer::Kind::NotAnswer) continue;
        if (answer.invokeId && *answer.invokeId != invokeId_) {
            ++otherInvokeIds;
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

}  // namespace bacnet
