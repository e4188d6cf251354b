/*
 * Finds the one address that answers for a device instance. It narrows the caller's options, lets
 * findDevices collect the answers, then accepts the preferred address or a sole answer and throws
 * otherwise.
 */
#include "resolution.h"

#include <algorithm>

#include "bacnet/foreign_device.h"

namespace ktohost {

namespace {

std::string addressList(const std::vector<FoundDevice>& devices)
{
    std::string list;
    for (const FoundDevice& device : devices)
        list += (list.empty() ? "" : ", ") + device.address.text();
    return list;
}

}  // namespace

// options is taken by value because its range and settle are overwritten here.
bacnet::DeviceAddress resolveDevice(std::uint32_t instance, DiscoveryOptions options,
                                    const std::optional<bacnet::DeviceAddress>& prefer)
{
    options.range = bacnet::InstanceRange{instance, instance};
    options.settle = kResolutionSettle;
    std::vector<FoundDevice> devices;
    try {
        devices = findDevices(options);
    } catch (const bacnet::RegistrationStopped&) {
        throw ResolutionStopped();
    }
    // findDevices may also return normally after a stop. This must come before the empty test, or
    // a stop would be reported as a device that did not answer.
    if (options.stopRequested && options.stopRequested()) throw ResolutionStopped();

    const std::string device = "device " + std::to_string(instance);
    if (devices.empty())
        throw std::runtime_error(device + ": no I-Am within " +
                                 std::to_string(options.timeout.count()) + " ms (Who-Is " +
                                 whoIsRoute(options) + ")");
    // With a preference even a single answer must match it; another address is never taken in its
    // place.
    if (prefer) {
        const bool answered = std::any_of(devices.begin(), devices.end(), [&](const FoundDevice& d) {
            return d.address == *prefer;
        });
        if (answered) return *prefer;
        throw std::runtime_error(device + " answered from " + addressList(devices) +
                                 ", not from --prefer " + prefer->text());
    }
    if (devices.size() > 1)
        throw std::runtime_error(
            device + " answered from " + std::to_string(devices.size()) + " addresses: " +
            addressList(devices) +
            "; an I-Am does not prove who sent it: check the devices, or choose one with "
            "--prefer ADDR");
    return devices.front().address;
}

}  // namespace ktohost
