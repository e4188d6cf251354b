/*
 * Builds ReadProperty requests and classifies the datagrams that may answer them.
 * decodeReadPropertyAnswer unwraps the frame, then picks a decoder by PDU type; each outcome, bad
 * input included, comes back as an Answer whose kind says what was found. The decoders check sizes
 * before they read header octets and leave the tagged part to a TagReader, which must be used in
 * wire order. Malformed answers keep their invoke id once enough octets are there to read it.
 */
#include "client_codec.h"

#include "frame.h"
#include "names.h"
#include "tag_reader.h"
#include "tag_writer.h"

namespace bacnet {

namespace {

// Max segments unspecified (high bits 0), max APDU 1476 octets (code 5), the
// largest a BACnet/IP datagram carries.
constexpr std::uint8_t kMaxSegmentsAndApdu = 0x05;

// invokeId is empty when the datagram gave none.
Answer failed(Answer::Kind kind, std::optional<std::uint8_t> invokeId, std::string text)
{
    Answer answer;
    answer.kind = kind;
    answer.invokeId = invokeId;
    answer.text = std::move(text);
    return answer;
}

Answer malformed(std::optional<std::uint8_t> invokeId, const std::string& what)
{
    return failed(Answer::Kind::Malformed, invokeId, "malformed answer: " + what);
}

Answer decodeComplexAck(const std::uint8_t* apdu, std::size_t size)
{
    // Two octets are the least that hold an invoke id; with fewer, the answer cannot be tied to a
    // request.
    if (size < 2) return malformed(std::nullopt, "Complex-ACK header truncated");
    const std::uint8_t invokeId = apdu[1];
    // Decided before the service is looked at, because in a segmented header octet 2 is the
    // sequence number and the service comes at octet 4.
    if (apdu[0] & kSegmentedMessage) {
        // Type, invoke id, sequence number, proposed window size, service.
        if (size < 5) return malformed(invokeId, "segment header truncated");
        return failed(Answer::Kind::Segmented, invokeId, "segmented answer not supported");
    }
    if (size < 3) return malformed(invokeId, "Complex-ACK header truncated");
    if (apdu[2] != kServiceReadProperty)
        return malformed(invokeId, "Complex-ACK for service " + std::to_string(apdu[2]));

    // The tagged parameters start after type, invoke id and service.
    TagReader reader(apdu + 3, size - 3);
    auto object = reader.contextObjectId(0);
    if (!object) return malformed(invokeId, "object identifier missing");
    auto property = reader.contextUnsigned(1);
    if (!property) return malformed(invokeId, "property identifier missing");
    std::uint32_t arrayIndex = kArrayAll;
    // The array index is optional. When its tag is absent arrayIndex stays kArrayAll, the same
    // value for which encodeReadPropertyRequest leaves the index out.
    if (reader.nextIsContext(2)) {
        auto index = reader.contextUnsigned(2);
        if (!index) return malformed(invokeId, "array index unreadable");
        arrayIndex = *index;
    }
    if (!reader.opening(3)) return malformed(invokeId, "property value missing");
    float real = 0.0f;
    // real is used only further down, once the tag number has proved to be REAL.
    auto tag = reader.applicationValue(real);
    if (!tag) return malformed(invokeId, "property value unreadable");
    // Exactly one application value is accepted between the opening and closing tag; a list of two
    // values fails here as not closed.
    if (!reader.closing(3)) return malformed(invokeId, "property value not closed");
    if (!reader.atEnd()) return malformed(invokeId, "octets after the property value");

    Answer answer;
    answer.invokeId = invokeId;
    // Set before the type check, so a NonReal answer also says which property it is about.
    answer.about = {*object, *property, arrayIndex};
    if (tag->number != static_cast<std::uint32_t>(AppTag::Real)) {
        answer.kind = Answer::Kind::NonReal;
        answer.text = "value is " + applicationTagName(tag->number) + ", not REAL";
        return answer;
    }
    answer.kind = Answer::Kind::Value;
    answer.value = real;
    return answer;
}

Answer decodeError(const std::uint8_t* apdu, std::size_t size)
{
    if (size < 3) return malformed(std::nullopt, "Error PDU header truncated");
    const std::uint8_t invokeId = apdu[1];
    TagReader reader(apdu + 3, size - 3);
    // The reader moves on with each call, so the class has to be read before the code.
    auto errorClass = reader.applicationEnumerated();
    auto errorCode = reader.applicationEnumerated();
    // Both values must be present with nothing after them, otherwise the answer is Malformed and
    // not Error.
    if (!errorClass || !errorCode || !reader.atEnd())
        return malformed(invokeId, "Error PDU without error class and code");
    return failed(Answer::Kind::Error, invokeId,
                  "error: " + errorClassName(*errorClass) + "/" + errorCodeName(*errorCode));
}

// Reject and Abort PDUs are three octets: type, invoke id, reason.
Answer decodeReason(const std::uint8_t* apdu, std::size_t size, Answer::Kind kind)
{
    const bool reject = kind == Answer::Kind::Reject;
    const char* name = reject ? "Reject" : "Abort";
    if (size < 2) return malformed(std::nullopt, std::string(name) + " PDU truncated");
    // From two octets on the invoke id is known, so a PDU of the wrong size still reports it.
    if (size != 3) return malformed(apdu[1], std::string(name) + " PDU is not 3 octets");
    return failed(kind, apdu[1],
                  reject ? "reject: " + rejectReasonName(apdu[2])
                         : "abort: " + abortReasonName(apdu[2]));
}

}  // namespace

Bytes encodeReadPropertyRequest(std::uint8_t invokeId, const ReadPropertyRequest& request,
                                const std::optional<NetworkAddress>& destination)
{
    // The PDU type fills the high four bits of the first octet; the flag bits below it stay 0,
    // which marks the request as unsegmented.
    Bytes apdu = {static_cast<std::uint8_t>(PduType::ConfirmedRequest) << 4,
                  kMaxSegmentsAndApdu, invokeId, kServiceReadProperty};
    tags::putContextObjectId(apdu, 0, request.object);
    tags::putContextUnsigned(apdu, 1, request.property);
    // kArrayAll is never put on the wire; it means the request names no index.
    if (request.arrayIndex != kArrayAll) tags::putContextUnsigned(apdu, 2, request.arrayIndex);
    return wrapApdu(apdu, true, destination);
}

Answer decodeReadPropertyAnswer(const std::uint8_t* data, std::size_t size)
{
    const Frame frame = unwrapFrame(data, size);
    if (frame.status == Frame::Status::Malformed) return malformed(std::nullopt, frame.problem);
    // A frame without an APDU is no error, only something other than an answer, so its text stays
    // empty.
    if (frame.status == Frame::Status::NotApdu) return failed(Answer::Kind::NotAnswer, {}, "");

    // The low four bits hold flags, such as the segmented bit tested in decodeComplexAck, and are
    // shifted out.
    switch (static_cast<PduType>(frame.apdu[0] >> 4)) {
    case PduType::ComplexAck:
        return decodeComplexAck(frame.apdu, frame.apduSize);
    case PduType::Error:
        return decodeError(frame.apdu, frame.apduSize);
    case PduType::Reject:
        return decodeReason(frame.apdu, frame.apduSize, Answer::Kind::Reject);
    case PduType::Abort:
        return decodeReason(frame.apdu, frame.apduSize, Answer::Kind::Abort);
    case PduType::SimpleAck:
        if (frame.apduSize < 2) return malformed(std::nullopt, "Simple-ACK truncated");
        // A ReadProperty has to return a value, which a Simple-ACK cannot carry, so even a
        // complete one is malformed.
        return malformed(frame.apdu[1], "Simple-ACK to a ReadProperty");
    // Other PDU types, requests among them, are reported as NotAnswer and not as Malformed.
    default:
        return failed(Answer::Kind::NotAnswer, {}, "");
    }
}

}  // namespace bacnet
