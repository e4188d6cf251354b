/*
 * Puts the BVLC and NPDU headers around an APDU and finds the APDU again in a received datagram.
 * Both wrap functions build on wrapNpdu and differ in the BVLC function and the reply flag.
 * unwrapFrame moves one offset through the headers, checking the remaining size before each read,
 * and its result points into the caller's buffer, which must outlive it.
 */
#include "frame.h"

namespace bacnet {

namespace {

constexpr std::uint8_t kBvlcType = 0x81;
constexpr std::uint8_t kForwardedNpdu = 0x04;
constexpr std::uint8_t kOriginalUnicastNpdu = 0x0A;
constexpr std::uint8_t kOriginalBroadcastNpdu = 0x0B;
constexpr std::size_t kBvlcHeaderSize = 4;
// A Forwarded-NPDU names the originating B/IP address: four octets of IPv4
// address and two of port.
constexpr std::size_t kForwardedAddressSize = 6;

constexpr std::uint8_t kNpduVersion = 0x01;
constexpr std::uint8_t kNetworkLayerMessage = 0x80;
constexpr std::uint8_t kDestinationPresent = 0x20;
constexpr std::uint8_t kSourcePresent = 0x08;
constexpr std::uint8_t kExpectingReply = 0x04;

// The status is left at its default, Malformed.
Frame malformed(std::string problem)
{
    Frame frame;
    frame.problem = std::move(problem);
    return frame;
}

Frame notApdu()
{
    Frame frame;
    frame.status = Frame::Status::NotApdu;
    return frame;
}

Bytes wrapNpdu(std::uint8_t bvlcFunction, const Bytes& apdu, bool expectingReply)
{
    // The BVLC length counts the whole datagram, its own header included: a 10-octet APDU gives 4
    // + 2 + 10 = 16, sent as 0x00 0x10.
    const std::size_t total = kBvlcHeaderSize + 2 + apdu.size();
    Bytes frame;
    frame.reserve(total);
    frame.push_back(kBvlcType);
    frame.push_back(bvlcFunction);
    frame.push_back(static_cast<std::uint8_t>(total >> 8));
    frame.push_back(static_cast<std::uint8_t>(total));
    frame.push_back(kNpduVersion);
    // Neither address flag is set, so the APDU follows this octet directly.
    frame.push_back(expectingReply ? kExpectingReply : 0);
    frame.insert(frame.end(), apdu.begin(), apdu.end());
    return frame;
}

}  // namespace

Bytes wrapApdu(const Bytes& apdu, bool expectingReply)
{
    return wrapNpdu(kOriginalUnicastNpdu, apdu, expectingReply);
}

Bytes wrapBroadcastApdu(const Bytes& apdu)
{
    return wrapNpdu(kOriginalBroadcastNpdu, apdu, false);
}

Frame unwrapFrame(const std::uint8_t* data, std::size_t size)
{
    if (size < kBvlcHeaderSize) return malformed("shorter than a BVLC header");
    if (data[0] != kBvlcType) return malformed("not a BACnet/IP BVLC");
    const std::size_t declared = (std::size_t{data[2]} << 8) | data[3];
    if (declared != size)
        return malformed("BVLC length " + std::to_string(declared) + " but " +
                         std::to_string(size) + " octets arrived");

    std::size_t at = kBvlcHeaderSize;
    switch (data[1]) {
    case kOriginalUnicastNpdu:
    case kOriginalBroadcastNpdu:
        break;
    case kForwardedNpdu:
        // Not checked here: the offset may now lie past the end, which the next have() catches.
        at += kForwardedAddressSize;
        break;
    default:
        return notApdu();
    }

    // Tests at <= size first, because size - at is unsigned and would wrap to a huge count once
    // the offset has passed the end.
    auto have = [&](std::size_t count) { return at <= size && size - at >= count; };
    if (!have(2)) return malformed("NPDU header missing");
    if (data[at] != kNpduVersion) return malformed("NPDU version is not 1");
    const std::uint8_t control = data[at + 1];
    at += 2;
    if (control & kDestinationPresent) {
        if (!have(3)) return malformed("NPDU destination truncated");
        // Two octets of network number, one of address length, then the address. A length of 0 is
        // allowed here (a broadcast on that network) and advances 3 octets; a length of 6 advances
        // 9.
        at += 3 + data[at + 2];
    }
    if (control & kSourcePresent) {
        if (!have(3)) return malformed("NPDU source truncated");
        const std::size_t sourceLength = data[at + 2];
        if (sourceLength == 0) return malformed("NPDU source address is empty");
        at += 3 + sourceLength;
    }
    // The hop count exists only with a destination, but stands after the source, so it can be
    // skipped only now.
    if (control & kDestinationPresent) at += 1;  // hop count
    if (!have(0)) return malformed("NPDU addresses truncated");
    // Tested after the addresses, so a network-layer message with truncated ones still counts as
    // malformed.
    if (control & kNetworkLayerMessage) return notApdu();
    if (!have(1)) return malformed("no APDU");

    Frame frame;
    frame.status = Frame::Status::Apdu;
    frame.apdu = data + at;
    frame.apduSize = size - at;
    return frame;
}

}  // namespace bacnet
