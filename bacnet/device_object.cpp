/*
 * Answers property reads of a device object and supplies the names and units of the simulated
 * points. readDeviceProperty() handles object-list, the one array, itself and takes the other
 * properties from scalarProperty(). Either way the result is a PropertyRead holding values or an
 * error class and code. Results depend only on the arguments and constants, so no call order is
 * needed.
 */
#include "device_object.h"

namespace bacnet {

namespace {

// Must equal BacnetSimulator::kFirstInstance, because the rows of kPoints are matched to instances
// by their distance from it.
constexpr std::uint32_t kFirstPoint = 3000367;

struct PointDescription {
    const char* name;
    std::uint32_t units;
};

// Engineering units: 62 degrees-Celsius, 98 percent, 29 percent-relative-humidity.
constexpr PointDescription kPoints[] = {
    {"probe temperature", 62},
    {"probe ramp", 98},
    {"probe humidity", 29},
    {"probe level", 98},
};

// object-list read element by element: index 0 is its length.
PropertyRead objectListElement(const std::vector<ObjectId>& objects, std::uint32_t arrayIndex)
{
    // With five objects, index 0 gives the count 5, indexes 1 to 5 give the objects, and 6 is an
    // invalid-array-index error.
    if (arrayIndex == 0)
        return PropertyRead::of(ApplicationValue::ofUnsigned(static_cast<std::uint32_t>(objects.size())));
    if (arrayIndex > objects.size())
        return PropertyRead::error(error_class::kProperty, error_code::kInvalidArrayIndex);
    return PropertyRead::of(ApplicationValue::ofObject(objects[arrayIndex - 1]));
}

// A property that is no array, or nothing when the device object lacks it.
std::optional<ApplicationValue> scalarProperty(const DeviceObject& device, std::uint32_t property)
{
    switch (property) {
    case kPropertyObjectIdentifier:
        return ApplicationValue::ofObject({kObjectDevice, device.instance});
    case kPropertyObjectName:
        return ApplicationValue::ofText(device.name);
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
    default:
        return std::nullopt;
    }
}

}  // namespace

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
    read.errorClass = errorClass;
    read.errorCode = errorCode;
    return read;
}

PropertyRead readDeviceProperty(const DeviceObject& device, const std::vector<ObjectId>& objects,
                                std::uint32_t property, std::uint32_t arrayIndex)
{
    // Read without an index, the list comes back as one value per object in list order.
    if (property == kPropertyObjectList) {
        if (arrayIndex != kArrayAll) return objectListElement(objects, arrayIndex);
        PropertyRead read;
        for (const ObjectId& object : objects) read.values.push_back(ApplicationValue::ofObject(object));
        return read;
    }
    const auto value = scalarProperty(device, property);
    // Existence is tested before the index, so an unknown property read with an index reports
    // unknown-property, not property-is-not-an-array.
    if (!value) return PropertyRead::error(error_class::kProperty, error_code::kUnknownProperty);
    if (arrayIndex != kArrayAll)
        return PropertyRead::error(error_class::kProperty, error_code::kPropertyIsNotAnArray);
    return PropertyRead::of(*value);
}

std::string simulatedPointName(std::uint32_t instance)
{
    // Unsigned subtraction lets one comparison reject both sides: 3000369 gives 2, "probe
    // humidity", while 3000366 wraps to 4294967295 and gets the generic name.
    const std::uint32_t index = instance - kFirstPoint;
    if (index < std::size(kPoints)) return kPoints[index].name;
    return "analog-input " + std::to_string(instance);
}

std::uint32_t simulatedPointUnits(std::uint32_t instance)
{
    constexpr std::uint32_t kNoUnits = 95;
    // The same wrap applies here, so an instance below the first point gets kNoUnits.
    const std::uint32_t index = instance - kFirstPoint;
    return index < std::size(kPoints) ? kPoints[index].units : kNoUnits;
}

}  // namespace bacnet
