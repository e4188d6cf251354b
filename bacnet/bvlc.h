#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "endpoint.h"
#include "protocol.h"

// The BACnet/IP virtual link layer (BVLC, ANSI/ASHRAE 135 Annex J): the
// header of every datagram, and the messages between BBMDs and foreign
// devices.
namespace bacnet {

namespace bvlc {
constexpr std::uint8_t kType = 0x81;
constexpr std::size_t kHeaderSize = 4;
// A B/IP address on the wire: four octets of IPv4 address, two of port.
constexpr std::size_t kAddressSize = 6;

constexpr std::uint8_t kResult = 0x00;
constexpr std::uint8_t kReadBdt = 0x02;
constexpr std::uint8_t kReadBdtAck = 0x03;
constexpr std::uint8_t kForwardedNpdu = 0x04;
constexpr std::uint8_t kRegisterForeignDevice = 0x05;
constexpr std::uint8_t kReadFdt = 0x06;
constexpr std::uint8_t kReadFdtAck = 0x07;
constexpr std::uint8_t kDeleteFdtEntry = 0x08;
constexpr std::uint8_t kDistributeBroadcastToNetwork = 0x09;
constexpr std::uint8_t kOriginalUnicastNpdu = 0x0A;
constexpr std::uint8_t kOriginalBroadcastNpdu = 0x0B;

// BVLC-Result codes.
constexpr std::uint16_t kSuccessful = 0x0000;
constexpr std::uint16_t kReadBdtNak = 0x0020;
constexpr std::uint16_t kRegisterForeignDeviceNak = 0x0030;
constexpr std::uint16_t kReadFdtNak = 0x0040;
constexpr std::uint16_t kDeleteFdtEntryNak = 0x0050;
constexpr std::uint16_t kDistributeBroadcastNak = 0x0060;
}  // namespace bvlc

// One datagram's BVLC: its function, the octets after the header (after
// the origin, for a Forwarded-NPDU) and a Forwarded-NPDU's origin.
struct Bvlc {
    std::uint8_t function = 0;
    const std::uint8_t* body = nullptr;
    std::size_t bodySize = 0;
    std::optional<Endpoint> origin;
};

// Nothing when the datagram is no BVLC of the declared length; problem says why.
std::optional<Bvlc> decodeBvlc(const std::uint8_t* data, std::size_t size, std::string& problem);

// A whole datagram: header and body.
Bytes bvlcMessage(std::uint8_t function, const std::uint8_t* body, std::size_t size);
Bytes bvlcMessage(std::uint8_t function, const Bytes& body = {});

void putBipAddress(Bytes& out, const Endpoint& address);
Endpoint bipAddressAt(const std::uint8_t* data);

Bytes encodeBvlcResult(std::uint16_t code);
std::optional<std::uint16_t> decodeBvlcResult(const Bvlc& message);
// "NAK 0x0030" style name of a result code.
std::string bvlcResultText(std::uint16_t code);

Bytes encodeRegisterForeignDevice(std::uint16_t timeToLiveSeconds);
std::optional<std::uint16_t> decodeRegisterForeignDevice(const Bvlc& message);
Bytes encodeDeleteFdtEntry(const Endpoint& entry);
std::optional<Endpoint> decodeDeleteFdtEntry(const Bvlc& message);
// npdu carried from origin, as a BBMD forwards a broadcast.
Bytes encodeForwardedNpdu(const Endpoint& origin, const std::uint8_t* npdu, std::size_t size);

struct BdtEntry {
    Endpoint address;
    std::uint32_t mask = 0xFFFFFFFF;
};
struct FdtEntry {
    Endpoint address;
    std::uint16_t timeToLive = 0;  // as registered, seconds
    std::uint16_t remaining = 0;   // seconds until the BBMD drops it
};

Bytes encodeReadBdtAck(const std::vector<BdtEntry>& table);
// Nothing when the body is not a whole number of entries.
std::optional<std::vector<BdtEntry>> decodeReadBdtAck(const Bvlc& message);
Bytes encodeReadFdtAck(const std::vector<FdtEntry>& table);
std::optional<std::vector<FdtEntry>> decodeReadFdtAck(const Bvlc& message);

}  // namespace bacnet
