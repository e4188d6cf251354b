/*
 * Builds and parses the datagrams of device discovery. Encoding writes the PDU type and service
 * octets, appends the tagged parameters and wraps the result in a frame. Decoding unwraps the
 * frame, checks those same two octets and reads the parameters in the order the encoder wrote
 * them. Encoders throw on values out of range, whereas decoders return nothing, as a received
 * datagram may hold anything.
 */
#include "who_is.h"

#include <stdexcept>

#include "bvlc.h"
#include "frame.h"
#include "tag_reader.h"
#include "tag_writer.h"

namespace bacnet {

namespace {

// The PDU type fills the high nibble and the low one is zero; serviceParameters compares the whole
// octet.
constexpr std::uint8_t kUnconfirmedRequest = static_cast<std::uint8_t>(PduType::UnconfirmedRequest)
                                             << 4;
constexpr std::uint32_t kMaxVendorId = 0xFFFF;

// The service parameters of an unconfirmed request for service, or nothing.
std::optional<TagReader> serviceParameters(const std::uint8_t* data, std::size_t size,
                                           std::uint8_t service)
{
    const Frame frame = unwrapFrame(data, size);
    // Two octets are needed for the type and service. Exactly two leave an empty reader, which is
    // how a Who-Is without limits arrives.
    if (frame.status != Frame::Status::Apdu || frame.apduSize < 2) return std::nullopt;
    if (frame.apdu[0] != kUnconfirmedRequest || frame.apdu[1] != service) return std::nullopt;
    return TagReader(frame.apdu + 2, frame.apduSize - 2);
}

// For the range 5 to 300, the two leading octets are followed by 09 05 for the low limit and 1A 01
// 2C for the high one. Without a range nothing follows them.
Bytes whoIsApdu(const WhoIs& request)
{
    Bytes apdu = {kUnconfirmedRequest, kServiceWhoIs};
    if (request.range) {
        const InstanceRange& range = *request.range;
        if (range.low > kMaxInstance || range.high > kMaxInstance)
            throw std::invalid_argument("Who-Is limit above " + std::to_string(kMaxInstance));
        if (range.low > range.high)
            throw std::invalid_argument("Who-Is low limit above its high limit");
        tags::putContextUnsigned(apdu, 0, range.low);
        tags::putContextUnsigned(apdu, 1, range.high);
    }
    return apdu;
}

Bytes globalBroadcast(std::uint8_t bvlcFunction, const WhoIs& request)
{
    NpduHeader header;
    // The empty address stands for every station on the destination network.
    header.destination = NetworkAddress{kGlobalNetwork, {}};
    const Bytes apdu = whoIsApdu(request);
    return wrapNpdu(bvlcFunction, header, apdu.data(), apdu.size());
}

}  // namespace

Bytes encodeWhoIs(const WhoIs& request, bool broadcast)
{
    if (broadcast) return globalBroadcast(bvlc::kOriginalBroadcastNpdu, request);
    return wrapApdu(whoIsApdu(request), false);
}

Bytes encodeDistributedWhoIs(const WhoIs& request)
{
    return globalBroadcast(bvlc::kDistributeBroadcastToNetwork, request);
}

std::optional<WhoIs> decodeWhoIs(const std::uint8_t* data, std::size_t size)
{
    auto reader = serviceParameters(data, size, kServiceWhoIs);
    if (!reader) return std::nullopt;
    WhoIs request;
    if (reader->atEnd()) return request;
    const auto low = reader->contextUnsigned(0);
    const auto high = reader->contextUnsigned(1);
    // Limits come as a pair or not at all, so a single one is rejected, as is anything after the
    // second.
    if (!low || !high || !reader->atEnd() || *low > kMaxInstance || *high > kMaxInstance)
        return std::nullopt;
    // A low limit above the high one is accepted here, unlike in whoIsApdu. The range then
    // includes no instance: 10 to 5 matches nothing.
    request.range = InstanceRange{*low, *high};
    return request;
}

Bytes encodeIAm(const IAm& answer)
{
    if (answer.vendorId > kMaxVendorId)
        throw std::invalid_argument("vendor id above " + std::to_string(kMaxVendorId));
    Bytes apdu = {kUnconfirmedRequest, kServiceIAm};
    // An instance out of range is refused in here, by the check in putObjectIdTagged.
    tags::putObjectId(apdu, {kObjectDevice, answer.deviceInstance});
    tags::putUnsigned(apdu, answer.maxApdu);
    tags::putEnumerated(apdu, answer.segmentation);
    tags::putUnsigned(apdu, answer.vendorId);
    return wrapApdu(apdu, false);
}

std::optional<IAm> decodeIAm(const std::uint8_t* data, std::size_t size)
{
    auto reader = serviceParameters(data, size, kServiceIAm);
    if (!reader) return std::nullopt;
    const auto device = reader->applicationObjectId();
    const auto maxApdu = reader->applicationUnsigned();
    const auto segmentation = reader->applicationEnumerated();
    const auto vendorId = reader->applicationUnsigned();
    if (!device || !maxApdu || !segmentation || !vendorId || !reader->atEnd() ||
        device->type != kObjectDevice || *vendorId > kMaxVendorId)
        return std::nullopt;
    // Filled by position. All four fields have the same type, so reordering them in IAm would
    // still compile but mix up the values.
    return IAm{device->instance, *maxApdu, *segmentation, *vendorId};
}

}  // namespace bacnet
