#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "protocol.h"

// The device side of ReadProperty: what a request asks and the datagrams
// that answer it. Every encode function gives a complete datagram.
namespace bacnet {

struct IncomingRequest {
    enum class Status {
        ReadProperty,        // read holds the request
        Ignore,              // no confirmed request: nothing to answer
        UnsupportedService,  // a confirmed request for another service
        Segmented,           // a segmented confirmed request
        BadParameters,       // a ReadProperty that does not parse; rejectReason says why
    };
    Status status = Status::Ignore;
    std::uint8_t invokeId = 0;
    ReadPropertyRequest read;
    std::uint8_t rejectReason = 0;
};

IncomingRequest decodeRequest(const std::uint8_t* data, std::size_t size);

// A property value in one of the application encodings a device may answer with.
struct ApplicationValue {
    AppTag type = AppTag::Real;
    float real = 0.0f;
    std::uint32_t number = 0;  // Unsigned, Enumerated; 0 or 1 for Boolean
    std::string text;          // CharacterString: UTF-8
    std::uint8_t characterSet = 0;  // the set the text is sent in
    std::vector<bool> bits;    // BitString, the first bit first
    ObjectId object;           // ObjectIdentifier

    static ApplicationValue ofReal(float value);
    static ApplicationValue ofUnsigned(std::uint32_t value);
    static ApplicationValue ofEnumerated(std::uint32_t value);
    static ApplicationValue ofBoolean(bool value);
    static ApplicationValue ofNull();
    // Throws std::invalid_argument when the set cannot hold the text
    // (encodeCharacterString).
    static ApplicationValue ofText(std::string value, std::uint8_t characterSet = 0);
    static ApplicationValue ofBits(std::vector<bool> value);
    static ApplicationValue ofObject(ObjectId value);
};

Bytes encodeReadPropertyAck(std::uint8_t invokeId, const ReadPropertyRequest& request,
                            const ApplicationValue& value);
// An array property read whole: its elements one after the other.
Bytes encodeReadPropertyAck(std::uint8_t invokeId, const ReadPropertyRequest& request,
                            const std::vector<ApplicationValue>& values);
Bytes encodeErrorPdu(std::uint8_t invokeId, std::uint8_t service, std::uint32_t errorClass,
                     std::uint32_t errorCode);
Bytes encodeReject(std::uint8_t invokeId, std::uint8_t reason);
Bytes encodeAbort(std::uint8_t invokeId, std::uint8_t reason);

}  // namespace bacnet
