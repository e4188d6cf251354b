#include "npdu.h"

#include <stdexcept>

namespace bacnet {

namespace {

constexpr std::uint8_t kNpduVersion = 0x01;
constexpr std::uint8_t kNetworkLayerMessage = 0x80;
constexpr std::uint8_t kDestinationPresent = 0x20;
constexpr std::uint8_t kSourcePresent = 0x08;
constexpr std::uint8_t kExpectingReply = 0x04;
// Message types from 0x80 on are proprietary and carry a vendor id.
constexpr std::uint8_t kFirstProprietaryMessage = 0x80;

void putAddress(Bytes& out, const NetworkAddress& address)
{
    if (address.mac.size() > 255) throw std::invalid_argument("MAC longer than 255 octets");
    out.push_back(static_cast<std::uint8_t>(address.network >> 8));
    out.push_back(static_cast<std::uint8_t>(address.network));
    out.push_back(static_cast<std::uint8_t>(address.mac.size()));
    out.insert(out.end(), address.mac.begin(), address.mac.end());
}

Npdu malformedNpdu(std::string problem)
{
    Npdu npdu;
    npdu.problem = std::move(problem);
    return npdu;
}

}  // namespace

void putNpduHeader(Bytes& out, const NpduHeader& header, bool networkMessage)
{
    if (header.source && header.source->mac.empty())
        throw std::invalid_argument("NPDU source without MAC");
    std::uint8_t control = 0;
    if (networkMessage) control |= kNetworkLayerMessage;
    if (header.destination) control |= kDestinationPresent;
    if (header.source) control |= kSourcePresent;
    if (header.expectingReply) control |= kExpectingReply;
    out.push_back(kNpduVersion);
    out.push_back(control);
    if (header.destination) putAddress(out, *header.destination);
    if (header.source) putAddress(out, *header.source);
    if (header.destination) out.push_back(header.hopCount);
}

Npdu decodeNpdu(const std::uint8_t* data, std::size_t size)
{
    std::size_t at = 0;
    auto have = [&](std::size_t count) { return size - at >= count; };
    if (!have(2)) return malformedNpdu("NPDU header missing");
    if (data[0] != kNpduVersion) return malformedNpdu("NPDU version is not 1");
    const std::uint8_t control = data[1];
    at = 2;
    Npdu npdu;
    npdu.header.expectingReply = (control & kExpectingReply) != 0;
    auto address = [&](bool macRequired) -> std::optional<NetworkAddress> {
        if (!have(3)) return std::nullopt;
        NetworkAddress result;
        result.network = static_cast<std::uint16_t>((data[at] << 8) | data[at + 1]);
        const std::size_t length = data[at + 2];
        at += 3;
        if (!have(length) || (macRequired && length == 0)) return std::nullopt;
        result.mac.assign(data + at, data + at + length);
        at += length;
        return result;
    };
    if (control & kDestinationPresent) {
        npdu.header.destination = address(false);
        if (!npdu.header.destination) return malformedNpdu("NPDU destination truncated");
    }
    if (control & kSourcePresent) {
        npdu.header.source = address(true);
        if (!npdu.header.source) return malformedNpdu("NPDU source truncated or without MAC");
    }
    if (control & kDestinationPresent) {
        if (!have(1)) return malformedNpdu("NPDU hop count missing");
        npdu.header.hopCount = data[at++];
    }
    if (control & kNetworkLayerMessage) {
        if (!have(1)) return malformedNpdu("network-layer message type missing");
        npdu.messageType = data[at++];
        if (npdu.messageType >= kFirstProprietaryMessage) {
            if (!have(2)) return malformedNpdu("vendor id of a proprietary message missing");
            at += 2;
        }
        npdu.status = Npdu::Status::NetworkMessage;
    } else {
        if (!have(1)) return malformedNpdu("no APDU");
        npdu.status = Npdu::Status::Apdu;
    }
    npdu.payload = data + at;
    npdu.payloadSize = size - at;
    return npdu;
}

std::string macText(const Bytes& mac)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    for (const std::uint8_t octet : mac) {
        text += kDigits[octet >> 4];
        text += kDigits[octet & 0x0F];
    }
    return text;
}

}  // namespace bacnet
