// The decoders of the layers under an APDU: the BVLC with a Forwarded-NPDU's
// origin and a BBMD's answers, the NPDU with SNET/SADR and DNET/DADR, the
// address ktohost makes of a datagram, and the text form of an address.
// What each accepts must come back unchanged from its own encoding.
#include <arpa/inet.h>

#include <string>

#include "FuzzSupport.h"
#include "bacnet/bvlc.h"
#include "bacnet/device_address.h"
#include "bacnet/frame.h"

namespace {

void checkBvlc(const std::uint8_t* data, std::size_t size)
{
    std::string problem;
    const auto message = bacnet::decodeBvlc(data, size, problem);
    FUZZ_CHECK(message.has_value() == problem.empty());
    if (!message) return;
    if (const auto bdt = bacnet::decodeReadBdtAck(*message)) {
        const bacnet::Bytes again = bacnet::encodeReadBdtAck(*bdt);
        FUZZ_CHECK(again == bacnet::Bytes(data, data + size));
    }
    if (const auto fdt = bacnet::decodeReadFdtAck(*message)) {
        const bacnet::Bytes again = bacnet::encodeReadFdtAck(*fdt);
        FUZZ_CHECK(again == bacnet::Bytes(data, data + size));
    }
    const bacnet::Npdu npdu = bacnet::decodeNpdu(message->body, message->bodySize);
    if (npdu.status != bacnet::Npdu::Status::Apdu) return;
    // A header made again from what was decoded reads back the same.
    bacnet::Bytes whole;
    bacnet::putNpduHeader(whole, npdu.header);
    whole.insert(whole.end(), npdu.payload, npdu.payload + npdu.payloadSize);
    const bacnet::Npdu reread = bacnet::decodeNpdu(whole.data(), whole.size());
    FUZZ_CHECK(reread.status == bacnet::Npdu::Status::Apdu);
    FUZZ_CHECK(reread.header.source == npdu.header.source);
    FUZZ_CHECK(reread.header.destination == npdu.header.destination);
    FUZZ_CHECK(reread.payloadSize == npdu.payloadSize);
}

void checkSender(const std::uint8_t* data, std::size_t size)
{
    const bacnet::Endpoint sender{0x7F000001, 47808};
    const auto address = bacnet::senderAddress(data, size, sender);
    const bacnet::Frame frame = bacnet::unwrapFrame(data, size);
    FUZZ_CHECK(address.has_value() == (frame.status != bacnet::Frame::Status::Malformed));
    if (!address) return;
    FUZZ_CHECK(address->ip == frame.origin.value_or(sender));
    // A routed address's text parses back to it whenever its MAC fits the text form.
    if (address->routed() && address->remote->network != 0 &&
        address->remote->network != bacnet::kGlobalNetwork && address->remote->mac.size() <= 7)
        FUZZ_CHECK(bacnet::parseDeviceAddress(address->text()) == *address);
}

void checkText(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    // A name would be looked up on the network: only a dotted IPv4 host is tried.
    in_addr numeric{};
    if (inet_pton(AF_INET, text.substr(0, text.find(':')).c_str(), &numeric) != 1) return;
    try {
        const bacnet::DeviceAddress address = bacnet::parseDeviceAddress(text);
        FUZZ_CHECK(bacnet::parseDeviceAddress(address.text()) == address);
    } catch (const std::invalid_argument&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    checkBvlc(data, size);
    checkSender(data, size);
    checkText(data, size);
    return 0;
}
