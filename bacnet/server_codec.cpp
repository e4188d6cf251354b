/*
 * Turns a received datagram into an IncomingRequest and builds the datagrams sent in reply.
 * Decoding unwraps the frame, reads the fixed header octets by index and hands what follows to a
 * TagReader; the outcome is reported in the status, not thrown. Ack, error, reject and abort are
 * assembled as a plain octet sequence with the caller's invoke id second, then passed through
 * wrapApdu. The functions share no state, so the caller carries the invoke id and the
 * ReadPropertyRequest from the decoded request into the answer.
 */
#include "server_codec.h"

#include "character_set.h"
#include "frame.h"
#include "tag_reader.h"
#include "tag_writer.h"

namespace bacnet {

namespace {

// Type, max segments / max APDU, invoke id, service choice.
constexpr std::size_t kRequestHeaderSize = 4;

// The type fills the high four bits and the flags the low four, so type 5 with flag 1 gives 0x51.
// The flags must stay below 16 or they would alter the type.
std::uint8_t pduOctet(PduType type, std::uint8_t flags = 0)
{
    return static_cast<std::uint8_t>((static_cast<std::uint8_t>(type) << 4) | flags);
}

// Works on a copy of the request, so the invoke id already read is kept and the rejection can name
// it.
IncomingRequest badParameters(IncomingRequest request, std::uint8_t reason)
{
    request.status = IncomingRequest::Status::BadParameters;
    request.rejectReason = reason;
    return request;
}

}  // namespace

// The status starts as Ignore and changes only once the invoke id is known, because an answer
// without that id could not be matched to its request.
IncomingRequest decodeRequest(const std::uint8_t* data, std::size_t size)
{
    IncomingRequest request;
    const Frame frame = unwrapFrame(data, size);
    if (frame.status != Frame::Status::Apdu) return request;
    const std::uint8_t* apdu = frame.apdu;
    if (static_cast<PduType>(apdu[0] >> 4) != PduType::ConfirmedRequest) return request;
    if (frame.apduSize < 3) return request;
    request.invokeId = apdu[2];
    // This test has to come before the service choice is read: in a segmented request the sequence
    // number and window size stand first, so apdu[3] would not be the service.
    if (apdu[0] & kSegmentedMessage) {
        request.status = IncomingRequest::Status::Segmented;
        return request;
    }
    // Reached with exactly three octets: the invoke id is there, the service choice is not.
    if (frame.apduSize < kRequestHeaderSize)
        return badParameters(request, reject_reason::kMissingRequiredParameter);
    if (apdu[3] != kServiceReadProperty) {
        request.status = IncomingRequest::Status::UnsupportedService;
        return request;
    }

    TagReader reader(apdu + kRequestHeaderSize, frame.apduSize - kRequestHeaderSize);
    auto object = reader.contextObjectId(0);
    if (!object) {
        // A failed read does not move the reader, so atEnd() tells the two cases apart: no octets
        // left means the parameter is absent, while leftover octets mean a wrong or cut-off tag.
        return badParameters(request, reader.atEnd() ? reject_reason::kMissingRequiredParameter
                                                     : reject_reason::kInvalidTag);
    }
    auto property = reader.contextUnsigned(1);
    if (!property) {
        return badParameters(request, reader.atEnd() ? reject_reason::kMissingRequiredParameter
                                                     : reject_reason::kInvalidTag);
    }
    request.read.object = *object;
    request.read.property = *property;
    // The array index is optional. Without it, arrayIndex keeps the default it was constructed
    // with.
    if (!reader.atEnd()) {
        auto index = reader.contextUnsigned(2);
        // Octets left after the index are refused too, so a request with trailing data is not
        // taken as a valid read.
        if (!index || !reader.atEnd()) return badParameters(request, reject_reason::kInvalidTag);
        request.read.arrayIndex = *index;
    }
    // Set last, so a caller that sees ReadProperty can rely on object and property both being
    // filled in.
    request.status = IncomingRequest::Status::ReadProperty;
    return request;
}

ApplicationValue ApplicationValue::ofReal(float value)
{
    ApplicationValue result;
    result.type = AppTag::Real;
    result.real = value;
    return result;
}

ApplicationValue ApplicationValue::ofUnsigned(std::uint32_t value)
{
    ApplicationValue result;
    result.type = AppTag::Unsigned;
    result.number = value;
    return result;
}

ApplicationValue ApplicationValue::ofEnumerated(std::uint32_t value)
{
    ApplicationValue result;
    result.type = AppTag::Enumerated;
    result.number = value;
    return result;
}

ApplicationValue ApplicationValue::ofBoolean(bool value)
{
    ApplicationValue result;
    result.type = AppTag::Boolean;
    result.number = value ? 1 : 0;
    return result;
}

ApplicationValue ApplicationValue::ofNull()
{
    ApplicationValue result;
    result.type = AppTag::Null;
    return result;
}

// The encoded result is dropped; the call is made for its exception, so unsuitable text fails here
// and not later while an answer is being built. It must run before value is moved from.
ApplicationValue ApplicationValue::ofText(std::string value, std::uint8_t characterSet)
{
    encodeCharacterString(value, characterSet);
    ApplicationValue result;
    result.type = AppTag::CharacterString;
    result.text = std::move(value);
    result.characterSet = characterSet;
    return result;
}

ApplicationValue ApplicationValue::ofBits(std::vector<bool> value)
{
    ApplicationValue result;
    result.type = AppTag::BitString;
    result.bits = std::move(value);
    return result;
}

ApplicationValue ApplicationValue::ofObject(ObjectId value)
{
    ApplicationValue result;
    result.type = AppTag::ObjectIdentifier;
    result.object = value;
    return result;
}

namespace {

// Reads only the member that belongs to the type. Types without a case of their own are written as
// a REAL, which is also the type of a default-constructed value.
void putValue(Bytes& apdu, const ApplicationValue& value)
{
    switch (value.type) {
    case AppTag::Null:
        tags::putNull(apdu);
        break;
    case AppTag::Boolean:
        tags::putBoolean(apdu, value.number != 0);
        break;
    case AppTag::Unsigned:
        tags::putUnsigned(apdu, value.number);
        break;
    case AppTag::Enumerated:
        tags::putEnumerated(apdu, value.number);
        break;
    case AppTag::CharacterString:
        tags::putCharacterString(apdu, encodeCharacterString(value.text, value.characterSet),
                                 value.characterSet);
        break;
    case AppTag::BitString:
        tags::putBitString(apdu, value.bits);
        break;
    case AppTag::ObjectIdentifier:
        tags::putObjectId(apdu, value.object);
        break;
    default:
        tags::putReal(apdu, value.real);
        break;
    }
}

}  // namespace

// Repeats the object, property and index of the request, then puts the values between opening and
// closing tag 3. An empty vector gives the two tags with nothing between them.
Bytes encodeReadPropertyAck(std::uint8_t invokeId, const ReadPropertyRequest& request,
                            const std::vector<ApplicationValue>& values)
{
    Bytes apdu = {pduOctet(PduType::ComplexAck), invokeId, kServiceReadProperty};
    tags::putContextObjectId(apdu, 0, request.object);
    tags::putContextUnsigned(apdu, 1, request.property);
    // The index is sent back only if one was asked for; kArrayAll stands for a read without an
    // index.
    if (request.arrayIndex != kArrayAll) tags::putContextUnsigned(apdu, 2, request.arrayIndex);
    tags::putOpening(apdu, 3);
    for (const ApplicationValue& value : values) putValue(apdu, value);
    tags::putClosing(apdu, 3);
    return wrapApdu(apdu, false);
}

Bytes encodeReadPropertyAck(std::uint8_t invokeId, const ReadPropertyRequest& request,
                            const ApplicationValue& value)
{
    return encodeReadPropertyAck(invokeId, request, std::vector<ApplicationValue>{value});
}

// Class and code are written as two application Enumerated values in this order, with no enclosing
// tags.
Bytes encodeErrorPdu(std::uint8_t invokeId, std::uint8_t service, std::uint32_t errorClass,
                     std::uint32_t errorCode)
{
    Bytes apdu = {pduOctet(PduType::Error), invokeId, service};
    tags::putEnumerated(apdu, errorClass);
    tags::putEnumerated(apdu, errorCode);
    return wrapApdu(apdu, false);
}

Bytes encodeReject(std::uint8_t invokeId, std::uint8_t reason)
{
    return wrapApdu({pduOctet(PduType::Reject), invokeId, reason}, false);
}

// The flag in the first octet marks the abort as sent by the answering side, which an abort needs
// since either side may send one.
Bytes encodeAbort(std::uint8_t invokeId, std::uint8_t reason)
{
    return wrapApdu({pduOctet(PduType::Abort, kAbortFromServer), invokeId, reason}, false);
}

}  // namespace bacnet
