#include "device_object.h"

#include <stdexcept>

#include "character_set.h"
#include "probe_points.h"

namespace bacnet {

namespace {

// What property-list holds: every property served but object-identifier,
// object-name, object-type and property-list itself.
constexpr std::uint32_t kDeviceListedProperties[] = {
    kPropertySystemStatus,
    kPropertyVendorName,
    kPropertyVendorIdentifier,
    kPropertyModelName,
    kPropertyFirmwareRevision,
    kPropertyApplicationSoftwareVersion,
    kPropertyProtocolVersion,
    kPropertyProtocolRevision,
    kPropertyProtocolServicesSupported,
    kPropertyProtocolObjectTypesSupported,
    kPropertyObjectList,
    kPropertyMaxApduLengthAccepted,
    kPropertySegmentationSupported,
    kPropertyApduTimeout,
    kPropertyNumberOfApduRetries,
    kPropertyDeviceAddressBinding,
    kPropertyDatabaseRevision,
};

// Protocol revision 14 defines 41 services (bits 0..40) and 55 object types
// (0..54); the device executes ReadProperty (12) and Who-Is (34) and
// initiates I-Am (26), and has analog inputs and a device object.
constexpr std::size_t kServicesOfRevision14 = 41;
constexpr std::size_t kObjectTypesOfRevision14 = 55;
constexpr std::size_t kServiceReadPropertyBit = 12;
constexpr std::size_t kServiceIAmBit = 26;
constexpr std::size_t kServiceWhoIsBit = 34;

// How long the device waits for an answer to a request of its own, and how
// often it asks again: it asks nothing, so the common defaults.
constexpr std::uint32_t kApduTimeoutMs = 3000;
constexpr std::uint32_t kApduRetries = 3;

ApplicationValue bitsSet(std::size_t count, std::initializer_list<std::size_t> set)
{
    std::vector<bool> bits(count, false);
    for (const std::size_t bit : set) bits[bit] = true;
    return ApplicationValue::ofBits(bits);
}

// A property that is no array, or nothing when the device object lacks it.
std::optional<ApplicationValue> scalarProperty(const DeviceObject& device, std::uint32_t property)
{
    switch (property) {
    case kPropertyObjectIdentifier:
        return ApplicationValue::ofObject({kObjectDevice, device.instance});
    case kPropertyObjectName:
        return ApplicationValue::ofText(device.name, device.nameCharacterSet);
    case kPropertyObjectType:
        return ApplicationValue::ofEnumerated(kObjectDevice);
    case kPropertySystemStatus:
        return ApplicationValue::ofEnumerated(DeviceObject::kOperational);
    case kPropertyVendorName:
        return ApplicationValue::ofText(device.vendorName);
    case kPropertyVendorIdentifier:
        return ApplicationValue::ofUnsigned(device.vendorId);
    case kPropertyModelName:
        return ApplicationValue::ofText(device.modelName);
    case kPropertyProtocolVersion:
        return ApplicationValue::ofUnsigned(DeviceObject::kProtocolVersion);
    case kPropertyProtocolRevision:
        return ApplicationValue::ofUnsigned(DeviceObject::kProtocolRevision);
    case kPropertyMaxApduLengthAccepted:
        return ApplicationValue::ofUnsigned(kMaxApduOverIp);
    case kPropertySegmentationSupported:
        return ApplicationValue::ofEnumerated(kNoSegmentation);
    case kPropertyFirmwareRevision:
    case kPropertyApplicationSoftwareVersion:
        return ApplicationValue::ofText(device.softwareVersion);
    case kPropertyProtocolServicesSupported:
        return bitsSet(kServicesOfRevision14,
                       {kServiceReadPropertyBit, kServiceIAmBit, kServiceWhoIsBit});
    case kPropertyProtocolObjectTypesSupported:
        return bitsSet(kObjectTypesOfRevision14, {kObjectAnalogInput, kObjectDevice});
    case kPropertyApduTimeout:
        return ApplicationValue::ofUnsigned(kApduTimeoutMs);
    case kPropertyNumberOfApduRetries:
        return ApplicationValue::ofUnsigned(kApduRetries);
    case kPropertyDatabaseRevision:
        return ApplicationValue::ofUnsigned(0);
    default:
        return std::nullopt;
    }
}

}  // namespace

PropertyRead readArray(const std::vector<ApplicationValue>& elements, std::uint32_t arrayIndex)
{
    if (arrayIndex == kArrayAll) {
        PropertyRead read;
        read.values = elements;
        return read;
    }
    if (arrayIndex == 0)
        return PropertyRead::of(ApplicationValue::ofUnsigned(static_cast<std::uint32_t>(elements.size())));
    if (arrayIndex > elements.size())
        return PropertyRead::error(error_class::kProperty, error_code::kInvalidArrayIndex);
    return PropertyRead::of(elements[arrayIndex - 1]);
}

void checkNameCharacterSet(const DeviceObject& device)
{
    try {
        encodeCharacterString(device.name, device.nameCharacterSet);
    } catch (const std::invalid_argument& error) {
        throw std::invalid_argument("device name \"" + device.name + "\": " + error.what());
    }
}

// The wildcard instance lets a client read a device whose instance it does not know yet.
bool addressesDevice(const DeviceObject& device, const ObjectId& object)
{
    return object.type == kObjectDevice &&
           (object.instance == device.instance || object.instance == kWildcardDeviceInstance);
}

PropertyRead PropertyRead::of(ApplicationValue value)
{
    PropertyRead read;
    read.values.push_back(std::move(value));
    return read;
}

PropertyRead PropertyRead::error(std::uint32_t errorClass, std::uint32_t errorCode)
{
    PropertyRead read;
    read.isError = true;
    read.errorClass = errorClass;
    read.errorCode = errorCode;
    return read;
}

PropertyRead readDeviceProperty(const DeviceObject& device, const std::vector<ObjectId>& objects,
                                std::uint32_t property, std::uint32_t arrayIndex)
{
    if (property == kPropertyObjectList) {
        std::vector<ApplicationValue> list;
        for (const ObjectId& object : objects) list.push_back(ApplicationValue::ofObject(object));
        return readArray(list, arrayIndex);
    }
    if (property == kPropertyPropertyList) {
        std::vector<ApplicationValue> list;
        for (const std::uint32_t listed : kDeviceListedProperties)
            list.push_back(ApplicationValue::ofEnumerated(listed));
        return readArray(list, arrayIndex);
    }
    if (property == kPropertyDeviceAddressBinding) {
        // A list, not an array: the device binds no other device's address.
        if (arrayIndex != kArrayAll)
            return PropertyRead::error(error_class::kProperty, error_code::kPropertyIsNotAnArray);
        return PropertyRead{};
    }
    const auto value = scalarProperty(device, property);
    if (!value) return PropertyRead::error(error_class::kProperty, error_code::kUnknownProperty);
    if (arrayIndex != kArrayAll)
        return PropertyRead::error(error_class::kProperty, error_code::kPropertyIsNotAnArray);
    return PropertyRead::of(*value);
}

std::string simulatedPointName(std::uint32_t instance)
{
    for (const ProbePoint& point : kProbePoints)
        if (point.instance == instance) return point.name;
    return "analog-input " + std::to_string(instance);
}

std::uint32_t simulatedPointUnits(std::uint32_t instance)
{
    constexpr std::uint32_t kNoUnits = 95;
    for (const ProbePoint& point : kProbePoints)
        if (point.instance == instance) return point.units;
    return kNoUnits;
}

}  // namespace bacnet
