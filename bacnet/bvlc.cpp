/*
 * Converts between BVLC datagrams and the structures the rest of the program uses. Incoming octets
 * go through decodeBvlc first, which checks the header and yields a Bvlc; the decode functions
 * then accept that Bvlc only if its function and body size fit, and otherwise return nothing.
 * Outgoing messages are built the other way round: an encode function fills a body and bvlcMessage
 * puts the header before it. A Bvlc borrows the datagram's octets instead of copying them, so the
 * buffer must outlive it. Multi-octet numbers are big-endian throughout.
 */
#include "bvlc.h"

#include <cstdio>

namespace bacnet {

namespace {

// 6 octets of address and 4 of mask, 10 in all.
constexpr std::size_t kBdtEntrySize = bvlc::kAddressSize + 4;
// 6 octets of address, 2 of time to live and 2 of remaining time, also 10.
constexpr std::size_t kFdtEntrySize = bvlc::kAddressSize + 4;

void putU16(Bytes& out, std::uint16_t value)
{
    out.push_back(static_cast<std::uint8_t>(value >> 8));
    out.push_back(static_cast<std::uint8_t>(value));
}

// The caller must have checked that two octets are there; 0x01 0x2C gives 300.
std::uint16_t u16At(const std::uint8_t* data)
{
    return static_cast<std::uint16_t>((data[0] << 8) | data[1]);
}

std::uint32_t u32At(const std::uint8_t* data)
{
    // Widened before shifting, since an octet of 0x80 or more shifted by 24 would not fit a signed
    // int.
    return (std::uint32_t{data[0]} << 24) | (std::uint32_t{data[1]} << 16) |
           (std::uint32_t{data[2]} << 8) | data[3];
}

// The size must be exactly 2: a longer body is turned down as well, not cut.
std::optional<std::uint16_t> u16Body(const Bvlc& message, std::uint8_t function)
{
    if (message.function != function || message.bodySize != 2) return std::nullopt;
    return u16At(message.body);
}

}  // namespace

std::optional<Bvlc> decodeBvlc(const std::uint8_t* data, std::size_t size, std::string& problem)
{
    // Has to come first, as the checks below read octets 0 to 3.
    if (size < bvlc::kHeaderSize) {
        problem = "shorter than a BVLC header";
        return std::nullopt;
    }
    if (data[0] != bvlc::kType) {
        problem = "not a BACnet/IP BVLC";
        return std::nullopt;
    }
    const std::size_t declared = u16At(data + 2);
    // The declared length counts the header too, so a datagram with a 2-octet body declares 6.
    // Both truncated and padded datagrams fail here.
    if (declared != size) {
        problem = "BVLC length " + std::to_string(declared) + " but " + std::to_string(size) +
                  " octets arrived";
        return std::nullopt;
    }
    Bvlc message;
    message.function = data[1];
    message.body = data + bvlc::kHeaderSize;
    message.bodySize = size - bvlc::kHeaderSize;
    if (message.function == bvlc::kForwardedNpdu) {
        // Checked before bipAddressAt, which reads 6 octets without knowing the size.
        if (message.bodySize < bvlc::kAddressSize) {
            problem = "Forwarded-NPDU without its origin";
            return std::nullopt;
        }
        message.origin = bipAddressAt(message.body);
        // Port 0 reaches nothing: an origin no answer could go back to.
        if (message.origin->port == 0) {
            problem = "Forwarded-NPDU whose origin " + message.origin->text() + " has port 0";
            return std::nullopt;
        }
        // Moves body past the origin, so that it starts at the NPDU as in the other NPDU-carrying
        // functions.
        message.body += bvlc::kAddressSize;
        message.bodySize -= bvlc::kAddressSize;
    }
    return message;
}

Bytes bvlcMessage(std::uint8_t function, const std::uint8_t* body, std::size_t size)
{
    const std::size_t total = bvlc::kHeaderSize + size;
    Bytes frame;
    frame.reserve(total);
    frame.push_back(bvlc::kType);
    frame.push_back(function);
    // The length field has 16 bits, so the body may hold at most 65531 octets for the declared
    // length to be true.
    putU16(frame, static_cast<std::uint16_t>(total));
    frame.insert(frame.end(), body, body + size);
    return frame;
}

Bytes bvlcMessage(std::uint8_t function, const Bytes& body)
{
    return bvlcMessage(function, body.data(), body.size());
}

void putBipAddress(Bytes& out, const Endpoint& address)
{
    // shift must be signed: the loop ends when it reaches -8.
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>(address.address >> shift));
    putU16(out, address.port);
}

Endpoint bipAddressAt(const std::uint8_t* data)
{
    Endpoint address;
    address.address = u32At(data);
    // The port follows the four address octets.
    address.port = u16At(data + 4);
    return address;
}

Bytes encodeBvlcResult(std::uint16_t code)
{
    Bytes body;
    putU16(body, code);
    return bvlcMessage(bvlc::kResult, body);
}

std::optional<std::uint16_t> decodeBvlcResult(const Bvlc& message)
{
    return u16Body(message, bvlc::kResult);
}

std::string bvlcResultText(std::uint16_t code)
{
    // Room for "NAK 0x", four hex digits and the terminator, 11 characters.
    char text[16];
    std::snprintf(text, sizeof text, "NAK 0x%04X", static_cast<unsigned int>(code));
    return code == bvlc::kSuccessful ? std::string("successful") : std::string(text);
}

Bytes encodeRegisterForeignDevice(std::uint16_t timeToLiveSeconds)
{
    Bytes body;
    putU16(body, timeToLiveSeconds);
    return bvlcMessage(bvlc::kRegisterForeignDevice, body);
}

std::optional<std::uint16_t> decodeRegisterForeignDevice(const Bvlc& message)
{
    return u16Body(message, bvlc::kRegisterForeignDevice);
}

Bytes encodeDeleteFdtEntry(const Endpoint& entry)
{
    Bytes body;
    putBipAddress(body, entry);
    return bvlcMessage(bvlc::kDeleteFdtEntry, body);
}

std::optional<Endpoint> decodeDeleteFdtEntry(const Bvlc& message)
{
    // The exact size check is what makes the 6-octet read below valid.
    if (message.function != bvlc::kDeleteFdtEntry || message.bodySize != bvlc::kAddressSize)
        return std::nullopt;
    return bipAddressAt(message.body);
}

Bytes encodeForwardedNpdu(const Endpoint& origin, const std::uint8_t* npdu, std::size_t size)
{
    Bytes body;
    body.reserve(bvlc::kAddressSize + size);
    putBipAddress(body, origin);
    body.insert(body.end(), npdu, npdu + size);
    return bvlcMessage(bvlc::kForwardedNpdu, body);
}

Bytes encodeReadBdtAck(const std::vector<BdtEntry>& table)
{
    Bytes body;
    for (const BdtEntry& entry : table) {
        putBipAddress(body, entry.address);
        for (int shift = 24; shift >= 0; shift -= 8)
            body.push_back(static_cast<std::uint8_t>(entry.mask >> shift));
    }
    return bvlcMessage(bvlc::kReadBdtAck, body);
}

std::optional<std::vector<BdtEntry>> decodeReadBdtAck(const Bvlc& message)
{
    // An empty body passes, as 0 is a multiple of 10, and gives an empty table; 25 octets give
    // nothing.
    if (message.function != bvlc::kReadBdtAck || message.bodySize % kBdtEntrySize != 0)
        return std::nullopt;
    std::vector<BdtEntry> table;
    for (std::size_t at = 0; at < message.bodySize; at += kBdtEntrySize) {
        const std::uint8_t* entry = message.body + at;
        table.push_back({bipAddressAt(entry), u32At(entry + bvlc::kAddressSize)});
    }
    return table;
}

Bytes encodeReadFdtAck(const std::vector<FdtEntry>& table)
{
    Bytes body;
    for (const FdtEntry& entry : table) {
        putBipAddress(body, entry.address);
        putU16(body, entry.timeToLive);
        putU16(body, entry.remaining);
    }
    return bvlcMessage(bvlc::kReadFdtAck, body);
}

std::optional<std::vector<FdtEntry>> decodeReadFdtAck(const Bvlc& message)
{
    if (message.function != bvlc::kReadFdtAck || message.bodySize % kFdtEntrySize != 0)
        return std::nullopt;
    std::vector<FdtEntry> table;
    for (std::size_t at = 0; at < message.bodySize; at += kFdtEntrySize) {
        const std::uint8_t* entry = message.body + at;
        // Time to live sits right after the 6 address octets and the remaining time 2 octets
        // later, the order encodeReadFdtAck writes.
        table.push_back({bipAddressAt(entry), u16At(entry + 6), u16At(entry + 8)});
    }
    return table;
}

}  // namespace bacnet
