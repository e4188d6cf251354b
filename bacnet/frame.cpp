#include "frame.h"

#include "bvlc.h"

namespace bacnet {

namespace {

// The status is left at its default, Malformed.
Frame malformed(std::string problem)
{
    Frame frame;
    frame.problem = std::move(problem);
    return frame;
}

}  // namespace

Bytes wrapNpdu(std::uint8_t bvlcFunction, const NpduHeader& header, const std::uint8_t* payload,
               std::size_t size, bool networkMessage)
{
    Bytes npdu;
    npdu.reserve(size + 24);
    putNpduHeader(npdu, header, networkMessage);
    npdu.insert(npdu.end(), payload, payload + size);
    return bvlcMessage(bvlcFunction, npdu);
}

Bytes wrapApdu(const Bytes& apdu, bool expectingReply,
               const std::optional<NetworkAddress>& destination)
{
    NpduHeader header;
    header.expectingReply = expectingReply;
    header.destination = destination;
    return wrapNpdu(bvlc::kOriginalUnicastNpdu, header, apdu.data(), apdu.size());
}

Bytes wrapBroadcastApdu(const Bytes& apdu)
{
    return wrapNpdu(bvlc::kOriginalBroadcastNpdu, NpduHeader{}, apdu.data(), apdu.size());
}

Frame unwrapFrame(const std::uint8_t* data, std::size_t size)
{
    std::string problem;
    const auto message = decodeBvlc(data, size, problem);
    if (!message) return malformed(problem);
    Frame frame;
    switch (message->function) {
    case bvlc::kOriginalUnicastNpdu:
    case bvlc::kOriginalBroadcastNpdu:
    case bvlc::kForwardedNpdu:
        break;
    default:
        frame.status = Frame::Status::NotApdu;
        return frame;
    }
    const Npdu npdu = decodeNpdu(message->body, message->bodySize);
    if (npdu.status == Npdu::Status::Malformed) return malformed(npdu.problem);
    frame.origin = message->origin;
    frame.source = npdu.header.source;
    frame.destination = npdu.header.destination;
    if (npdu.status == Npdu::Status::NetworkMessage) {
        frame.status = Frame::Status::NotApdu;
        return frame;
    }
    frame.status = Frame::Status::Apdu;
    frame.apdu = npdu.payload;
    frame.apduSize = npdu.payloadSize;
    return frame;
}

}  // namespace bacnet
