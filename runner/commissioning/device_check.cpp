/*
 * Reads one found device with BACnet ReadProperty and fills in its report: its name, a verdict on
 * each instance in kPointInstances and, when one of them gave no present-value, the analog inputs
 * in its object-list. checkDevice makes one DeviceReads and hands it to each step, so the steps
 * share the socket, the invoke ids and the knowledge whether the device has answered. The order
 * matters: the points must be read before servesAllPoints can tell whether the list is needed. A
 * failed read comes back as an answer with a problem text, so the steps need no separate error
 * path.
 */
#include "device_check.h"

#include <iterator>
#include <map>

#include "bacnet/names.h"
#include "bacnet/protocol.h"
#include "bacnet/read_property_exchange.h"
#include "driver/PointTable.h"

namespace ktohost {

namespace {

using bacnet::AppTag;
using bacnet::ObjectId;
using bacnet::PropertyAnswer;

std::string propertyName(std::uint32_t property)
{
    // Built on the first call and only read afterwards, so checks running on several threads can
    // share it.
    static const std::map<std::uint32_t, const char*> names = {
        {bacnet::kPropertyObjectName, "object-name"},
        {bacnet::kPropertyPresentValue, "present-value"},
        {bacnet::kPropertyStatusFlags, "status-flags"},
        {bacnet::kPropertyOutOfService, "out-of-service"},
        {bacnet::kPropertyReliability, "reliability"},
        {bacnet::kPropertyUnits, "units"},
        {bacnet::kPropertyObjectList, "object-list"},
    };
    const auto it = names.find(property);
    return it == names.end() ? "property " + std::to_string(property) : it->second;
}

// Whatever is not a device is labelled analog-input, which holds while only these two types are
// read; a third type needs a case of its own.
std::string objectName(const ObjectId& object)
{
    return (object.type == bacnet::kObjectDevice ? "device " : "analog-input ") +
           std::to_string(object.instance);
}

// The reads of one device: a device that has answered nothing and leaves a
// read unanswered is asked nothing more.
class DeviceReads {
public:
    DeviceReads(FoundDevice& device, bacnet::UdpSocket& socket, const DeviceCheckOptions& options)
        : device_(device), socket_(socket), options_(options)
    {
    }

    PropertyAnswer read(const ObjectId& object, std::uint32_t property,
                        std::uint32_t arrayIndex = bacnet::kArrayAll)
    {
        // Looked up again before each read until the device has answered once, since another check
        // may mark the address meanwhile. After a first answer the address no longer counts
        // against it.
        if (!answered_ && !device_.silent && options_.isSilent &&
            options_.isSilent(device_.address.text()))
            device_.silent = true;
        if (device_.silent) return noValue("not asked: the device answered no read");
        std::string what = objectName(object) + " " + propertyName(property);
        if (arrayIndex != bacnet::kArrayAll) what += "[" + std::to_string(arrayIndex) + "]";
        if (options_.asking) options_.asking(what);
        const bacnet::ReadPropertyRequest request{object, property, arrayIndex};
        // Each read takes the next invoke id, so a late reply to an earlier read can be told from
        // the reply to this one. The counter wraps from 255 to 0, which a long object-list
        // reaches.
        if (auto answer = bacnet::exchangeReadProperty(socket_, device_.address, invokeId_++,
                                                       request, options_.readTimeout)) {
            // A request that never left says nothing about the device: it neither counts as an
            // answer nor makes the device silent. The test depends on this exact problem text.
            answered_ = answered_ || answer->problem != "request not sent";
            return *answer;
        }
        if (!answered_) {
            device_.silent = true;
            if (options_.markSilent) options_.markSilent(device_.address.text());
        }
        return noValue("no answer within " + std::to_string(options_.readTimeout.count()) + " ms");
    }

private:
    // Malformed makes isValue false for every type, so callers treat a read that was skipped or
    // timed out like any other failed one and can report its problem.
    static PropertyAnswer noValue(std::string problem)
    {
        PropertyAnswer none;
        none.kind = bacnet::Answer::Kind::Malformed;
        none.problem = std::move(problem);
        return none;
    }

    // References to what checkDevice was given; they hold because this object lives only for that
    // one call.
    FoundDevice& device_;
    bacnet::UdpSocket& socket_;
    const DeviceCheckOptions& options_;
    std::uint8_t invokeId_ = 0;
    // Set by the first reply and never cleared, so a later timeout fails that read alone.
    bool answered_ = false;
};

// Asks for exactly this application tag, so that the caller may then use the matching field of the
// answer. An error reply or a value of another type counts as not read.
bool isValue(const PropertyAnswer& answer, AppTag type)
{
    return answer.kind == bacnet::Answer::Kind::Value && answer.type == type;
}

// The text of an object-name answer; nothing, with the problem given,
// when it is none.
std::optional<std::string> nameOf(const PropertyAnswer& answer)
{
    if (isValue(answer, AppTag::CharacterString)) return answer.text;
    return std::nullopt;
}

// present-value decides: unless it is a REAL, the other five properties are not asked, which
// spares up to five timeouts on a missing point. Any of the five that cannot be read stays unset
// and does not stop the rest.
PointReport checkPoint(DeviceReads& reads, std::uint32_t instance,
                       const DeviceCheckOptions& options)
{
    const ObjectId object{bacnet::kObjectAnalogInput, instance};
    PointReport point;
    point.instance = instance;
    PointReading& reading = point.reading;
    const auto value = reads.read(object, bacnet::kPropertyPresentValue);
    if (isValue(value, AppTag::Real)) {
        reading.value = value.real;
        if (const auto flags = reads.read(object, bacnet::kPropertyStatusFlags);
            isValue(flags, AppTag::BitString))
            reading.statusFlags = flags.bits;
        if (const auto outOfService = reads.read(object, bacnet::kPropertyOutOfService);
            isValue(outOfService, AppTag::Boolean))
            reading.outOfService = outOfService.number != 0;
        if (const auto reliability = reads.read(object, bacnet::kPropertyReliability);
            isValue(reliability, AppTag::Enumerated))
            reading.reliability = reliability.number;
        point.name = nameOf(reads.read(object, bacnet::kPropertyObjectName));
        if (const auto units = reads.read(object, bacnet::kPropertyUnits);
            isValue(units, AppTag::Enumerated))
            reading.units = units.number;
    } else {
        reading.valueProblem =
            value.kind == bacnet::Answer::Kind::Value
                ? "present-value is " +
                      bacnet::applicationTagName(static_cast<std::uint32_t>(value.type)) + ", not REAL"
                : value.problem;
    }
    // Noted even for a point without a value. With no entry, expectedUnits stays empty and
    // judgePoint has no units to compare with.
    if (const auto expected = options.expectedUnits.find(instance);
        expected != options.expectedUnits.end())
        point.expectedUnits = expected->second;
    const PointJudgement judgement = judgePoint(reading, point.expectedUnits);
    point.verdict = judgement.verdict;
    point.problem = judgement.problem;
    return point;
}

// The analog inputs of the device's object-list, read by index.
void listAnalogInputs(FoundDevice& device, DeviceReads& reads)
{
    const ObjectId self{bacnet::kObjectDevice, device.iAm.deviceInstance};
    // Index 0 of a BACnet array holds its length; the entries begin at 1.
    const auto length = reads.read(self, bacnet::kPropertyObjectList, 0);
    if (!isValue(length, AppTag::Unsigned)) {
        device.objectListProblem = "object-list not read: " +
                                   (length.problem.empty() ? "its length is no Unsigned" : length.problem);
        return;
    }
    // True as soon as the length is known, even if an entry fails later. objectCount keeps the
    // full length: of 2500 objects it says 2500, while only the first 1000 entries are read.
    device.objectListRead = true;
    device.objectCount = length.number;
    std::vector<ListedInput>& inputs = device.analogInputs;
    const std::uint32_t listed = std::min(length.number, kMostListedObjects);
    for (std::uint32_t index = 1; index <= listed; ++index) {
        const auto entry = reads.read(self, bacnet::kPropertyObjectList, index);
        if (!isValue(entry, AppTag::ObjectIdentifier)) {
            // The first entry that fails ends the listing, so a device that stops answering costs
            // one timeout here, not one per entry. Inputs found before it are kept and still
            // named.
            device.objectListProblem = "object-list[" + std::to_string(index) + "] not read: " +
                                       (entry.problem.empty() ? "no object identifier" : entry.problem);
            break;
        }
        if (entry.object.type == bacnet::kObjectAnalogInput) inputs.push_back({entry.object.instance, {}});
    }
    for (std::size_t i = 0; i < inputs.size() && i < kMostNamedInputs; ++i)
        inputs[i].name = nameOf(
            reads.read({bacnet::kObjectAnalogInput, inputs[i].instance}, bacnet::kPropertyObjectName));
}

}  // namespace

void checkDevice(FoundDevice& device, bacnet::UdpSocket& socket, const DeviceCheckOptions& options)
{
    DeviceReads reads(device, socket, options);
    device.name = nameOf(reads.read({bacnet::kObjectDevice, device.iAm.deviceInstance},
                                    bacnet::kPropertyObjectName));
    device.points.clear();
    for (const std::int32_t instance : kPointInstances)
        device.points.push_back(checkPoint(reads, static_cast<std::uint32_t>(instance), options));
    // A point that was read but judged bad does not call for the list; only a missing
    // present-value does.
    if (!device.servesAllPoints() && !device.silent) listAnalogInputs(device, reads);
}

}  // namespace ktohost
