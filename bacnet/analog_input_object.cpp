/*
 * Answers reads of an analog input's properties other than present-value, without any state of its
 * own. readAnalogInputProperty() deals with property-list itself and passes the rest to
 * scalarProperty(), whose empty result becomes the unknown-property error. The point's fault comes
 * in as an argument, so the status properties of one call agree with that one fault.
 */
#include "analog_input_object.h"

#include <iterator>
#include <optional>
#include <vector>

namespace bacnet {

namespace {

// What property-list holds: every property served but object-identifier,
// object-name, object-type and property-list itself.
constexpr std::uint32_t kListedProperties[] = {
    kPropertyPresentValue, kPropertyStatusFlags, kPropertyEventState, kPropertyOutOfService,
    kPropertyUnits,        kPropertyReliability,
};

std::optional<ApplicationValue> scalarProperty(const DeviceObject& device, std::uint32_t instance,
                                               const PointFault& fault, std::uint32_t property)
{
    const bool outOfService = fault.kind == PointFault::Kind::OutOfService;
    const bool unreliable = fault.kind == PointFault::Kind::Unreliable;
    switch (property) {
    case kPropertyObjectIdentifier:
        return ApplicationValue::ofObject({kObjectAnalogInput, instance});
    case kPropertyObjectName:
        return ApplicationValue::ofText(simulatedPointName(instance), device.nameCharacterSet);
    case kPropertyObjectType:
        return ApplicationValue::ofEnumerated(kObjectAnalogInput);
    // A point has one fault at a time, so fault and out-of-service are never set together; the
    // other bits stay false.
    case kPropertyStatusFlags: {
        std::vector<bool> flags(status_flag::kCount, false);
        flags[status_flag::kFault] = unreliable;
        flags[status_flag::kOutOfService] = outOfService;
        return ApplicationValue::ofBits(flags);
    }
    case kPropertyEventState:
        return ApplicationValue::ofEnumerated(kEventStateNormal);
    case kPropertyOutOfService:
        return ApplicationValue::ofBoolean(outOfService);
    case kPropertyUnits:
        return ApplicationValue::ofEnumerated(simulatedPointUnits(instance));
    // fault.reliability counts only for an Unreliable fault; under another kind its value is
    // ignored.
    case kPropertyReliability:
        return ApplicationValue::ofEnumerated(unreliable ? fault.reliability : kNoFaultDetected);
    default:
        return std::nullopt;
    }
}

}  // namespace

PropertyRead readAnalogInputProperty(const DeviceObject& device, std::uint32_t instance,
                                     const PointFault& fault, std::uint32_t property,
                                     std::uint32_t arrayIndex)
{
    // Handled first because it is the one array here: the index goes on to readArray() instead of
    // being refused below.
    if (property == kPropertyPropertyList) {
        std::vector<ApplicationValue> list;
        for (const std::uint32_t listed : kListedProperties)
            list.push_back(ApplicationValue::ofEnumerated(listed));
        return readArray(list, arrayIndex);
    }
    const auto value = scalarProperty(device, instance, fault, property);
    // The property is judged before the index: an unknown property with index 1 gives
    // unknown-property, units with index 1 property-is-not-an-array.
    if (!value) return PropertyRead::error(error_class::kProperty, error_code::kUnknownProperty);
    if (arrayIndex != kArrayAll)
        return PropertyRead::error(error_class::kProperty, error_code::kPropertyIsNotAnArray);
    return PropertyRead::of(*value);
}

}  // namespace bacnet
