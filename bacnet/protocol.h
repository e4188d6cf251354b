#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Values of the BACnet protocol that the ReadProperty exchange uses, shared
// by the client and the server codec.
namespace bacnet {

using Bytes = std::vector<std::uint8_t>;

// The UDP port BACnet/IP devices listen on unless configured otherwise.
constexpr std::uint16_t kDefaultPort = 47808;

// The longest BACnet/IP frame: a 1497-octet NPDU behind the 4-octet BVLC header.
constexpr std::size_t kMaxFrame = 1501;

// The high nibble of an APDU's first octet.
enum class PduType : std::uint8_t {
    ConfirmedRequest = 0,
    UnconfirmedRequest = 1,
    SimpleAck = 2,
    ComplexAck = 3,
    SegmentAck = 4,
    Error = 5,
    Reject = 6,
    Abort = 7,
};

// Flag bits in the low nibble of an APDU's first octet.
constexpr std::uint8_t kSegmentedMessage = 0x08;
constexpr std::uint8_t kAbortFromServer = 0x01;

constexpr std::uint8_t kServiceReadProperty = 12;

// Unconfirmed service choices.
constexpr std::uint8_t kServiceIAm = 0;
constexpr std::uint8_t kServiceWhoIs = 8;

// Application tag numbers.
enum class AppTag : std::uint8_t {
    Null = 0,
    Boolean = 1,
    Unsigned = 2,
    Signed = 3,
    Real = 4,
    Double = 5,
    OctetString = 6,
    CharacterString = 7,
    BitString = 8,
    Enumerated = 9,
    Date = 10,
    Time = 11,
    ObjectIdentifier = 12,
};

constexpr std::uint32_t kArrayAll = 0xFFFFFFFFu;
constexpr std::uint32_t kMaxObjectType = 0x3FF;
constexpr std::uint32_t kMaxInstance = 0x3FFFFF;

constexpr std::uint32_t kObjectAnalogInput = 0;
constexpr std::uint32_t kObjectDevice = 8;
constexpr std::uint32_t kPropertyObjectName = 77;
constexpr std::uint32_t kPropertyPresentValue = 85;
constexpr std::uint32_t kPropertyUnits = 117;

// Properties of an analog input (and of every object: property-list).
constexpr std::uint32_t kPropertyEventState = 36;
constexpr std::uint32_t kPropertyOutOfService = 81;
constexpr std::uint32_t kPropertyReliability = 103;
constexpr std::uint32_t kPropertyStatusFlags = 111;
constexpr std::uint32_t kPropertyPropertyList = 371;

// status-flags: the bits of its BitString, in order.
namespace status_flag {
constexpr std::size_t kInAlarm = 0;
constexpr std::size_t kFault = 1;
constexpr std::size_t kOverridden = 2;
constexpr std::size_t kOutOfService = 3;
constexpr std::size_t kCount = 4;
}  // namespace status_flag

// reliability no-fault-detected; event-state normal.
constexpr std::uint32_t kNoFaultDetected = 0;
constexpr std::uint32_t kEventStateNormal = 0;

// Properties of a device object.
constexpr std::uint32_t kPropertyApduTimeout = 11;
constexpr std::uint32_t kPropertyApplicationSoftwareVersion = 12;
constexpr std::uint32_t kPropertyDeviceAddressBinding = 30;
constexpr std::uint32_t kPropertyFirmwareRevision = 44;
constexpr std::uint32_t kPropertyNumberOfApduRetries = 73;
constexpr std::uint32_t kPropertyProtocolObjectTypesSupported = 96;
constexpr std::uint32_t kPropertyProtocolServicesSupported = 97;
constexpr std::uint32_t kPropertyDatabaseRevision = 155;
constexpr std::uint32_t kPropertyMaxApduLengthAccepted = 62;
constexpr std::uint32_t kPropertyModelName = 70;
constexpr std::uint32_t kPropertyObjectIdentifier = 75;
constexpr std::uint32_t kPropertyObjectList = 76;
constexpr std::uint32_t kPropertyObjectType = 79;
constexpr std::uint32_t kPropertyProtocolVersion = 98;
constexpr std::uint32_t kPropertySegmentationSupported = 107;
constexpr std::uint32_t kPropertySystemStatus = 112;
constexpr std::uint32_t kPropertyVendorIdentifier = 120;
constexpr std::uint32_t kPropertyVendorName = 121;
constexpr std::uint32_t kPropertyProtocolRevision = 139;

// A ReadProperty of device instance kMaxInstance is addressed to the
// device that receives it, whatever its instance.
constexpr std::uint32_t kWildcardDeviceInstance = kMaxInstance;

// The largest APDU a BACnet/IP datagram carries.
constexpr std::uint32_t kMaxApduOverIp = 1476;
// Segmentation-supported value of a device that neither sends nor receives segments.
constexpr std::uint32_t kNoSegmentation = 3;

namespace error_class {
constexpr std::uint32_t kDevice = 0;
constexpr std::uint32_t kObject = 1;
constexpr std::uint32_t kProperty = 2;
}  // namespace error_class

namespace error_code {
constexpr std::uint32_t kOperationalProblem = 25;
constexpr std::uint32_t kUnknownObject = 31;
constexpr std::uint32_t kUnknownProperty = 32;
constexpr std::uint32_t kInvalidArrayIndex = 42;
constexpr std::uint32_t kPropertyIsNotAnArray = 50;
}  // namespace error_code

namespace reject_reason {
constexpr std::uint8_t kInvalidTag = 4;
constexpr std::uint8_t kMissingRequiredParameter = 5;
constexpr std::uint8_t kParameterOutOfRange = 6;
constexpr std::uint8_t kUnrecognizedService = 9;
}  // namespace reject_reason

namespace abort_reason {
constexpr std::uint8_t kSegmentationNotSupported = 4;
constexpr std::uint8_t kOutOfResources = 9;
}  // namespace abort_reason

struct ObjectId {
    std::uint32_t type = 0;
    std::uint32_t instance = 0;

    bool operator==(const ObjectId& other) const
    {
        return type == other.type && instance == other.instance;
    }
};

struct ReadPropertyRequest {
    ObjectId object;
    std::uint32_t property = kPropertyPresentValue;
    // kArrayAll when the request carries no array index.
    std::uint32_t arrayIndex = kArrayAll;

    bool operator==(const ReadPropertyRequest& other) const
    {
        return object == other.object && property == other.property &&
               arrayIndex == other.arrayIndex;
    }
};

}  // namespace bacnet
