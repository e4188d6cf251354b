// The simulator's device object: I-Am to the Who-Is requests whose range
// includes it, by unicast and by broadcast on loopback, the properties an
// engineering tool reads after an I-Am, and the object-name and units of
// its points; and several devices, each on a port of its own.

#include <gtest/gtest.h>

#include "Hex.h"
#include "bacnet/bacnet_simulator.h"
#include "kto_version.h"
#include "bacnet/client_codec.h"
#include "bacnet/property_answer.h"
#include "bacnet/udp_socket.h"
#include "bacnet/who_is.h"
#include "bacnet/udp_bacnet_transport.h"
#include "Loopback.h"

using namespace bacnet;
using namespace std::chrono_literals;
using bacnettest::hex;
using bacnettest::hexText;

namespace {

// BVLC and NPDU of an answer, before its APDU.
constexpr std::size_t kApduOffset = 6;

// A CharacterString (UTF-8) as application-tagged octets, in hex.
std::string textValue(const std::string& text)
{
    // Tag octet 75 says that the length follows in an octet of its own, the form BACnet uses for
    // lengths from 5 to 253. The length counts the character-set octet 00 too, so the text must
    // have 4 to 252 octets. "ktosim" has six, which gives 75 07 00 6B 74 6F 73 69 6D.
    std::string octets;
    char pair[4];
    std::snprintf(pair, sizeof pair, "%02X", static_cast<unsigned>(text.size() + 1));
    octets = std::string("75 ") + pair + " 00";
    for (unsigned char c : text) {
        std::snprintf(pair, sizeof pair, "%02X", c);
        octets += std::string(" ") + pair;
    }
    return octets;
}

// Port 0 lets the kernel pick a free port, so the sockets bound here do not collide with one
// another.
const Endpoint kLoopbackAnyPort{0x7F000001, 0};
const std::uint32_t kLoopbackBroadcast = 0x7FFFFFFF;

// Takes the first datagram to arrive within the wait as the answer. The result is empty both when
// nothing came and when what came is no I-Am. A wrong sender is recorded as a failure and the
// datagram still decoded, because gtest's ASSERT macros need a function that returns void.
std::optional<IAm> iAmFrom(UdpSocket& asker, const Endpoint& simulator,
                           std::chrono::milliseconds wait)
{
    auto datagram = asker.receive(wait);
    if (!datagram) return std::nullopt;
    EXPECT_EQ(simulator, datagram->sender) << "I-Am from the device's own address";
    return decodeIAm(datagram->bytes.data(), datagram->bytes.size());
}

TEST(SimulatorDeviceObject, AnswersWhoIsOnlyWhenItsRangeIncludesTheDevice)
{
    BacnetSimulator::Options options;
    options.device.instance = 3000000;
    options.device.vendorId = 42;
    BacnetSimulator simulator(options);
    UdpSocket asker(kLoopbackAnyPort);

    // The two refused ranges stop one short of the device on either side, at 2999999 and 3000001,
    // so an off-by-one in the comparison shows there or in the range that holds exactly the
    // device.
    const struct {
        const char* name;
        WhoIs request;
        bool answered;
    } cases[] = {
        {"no range", {}, true},
        {"exactly the device", {InstanceRange{3000000, 3000000}}, true},
        {"whole range", {InstanceRange{0, kMaxInstance}}, true},
        {"range ending below", {InstanceRange{0, 2999999}}, false},
        {"range starting above", {InstanceRange{3000001, kMaxInstance}}, false},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(asker.sendTo(encodeWhoIs(c.request, false), simulator.endpoint()));
        // The long wait ends as soon as an answer arrives, while the wait for silence runs its
        // full 300 ms, so each unanswered case adds that much to the test.
        const auto iAm = iAmFrom(asker, simulator.endpoint(), c.answered ? 2000ms : 300ms);
        if (!c.answered) {
            EXPECT_FALSE(iAm) << c.name;
            continue;
        }
        ASSERT_TRUE(iAm) << c.name;
        EXPECT_EQ((IAm{3000000, kMaxApduOverIp, kNoSegmentation, 42}), *iAm) << c.name;
    }
}

// The kernel delivers a datagram sent to 127.255.255.255 only to sockets bound
// to that address or to the wildcard, never to one bound to 127.0.0.1; the
// simulator listens on the broadcast address beside its own.
TEST(SimulatorDeviceObject, AnswersABroadcastWhoIsByUnicastFromItsOwnAddress)
{
    BacnetSimulator simulator;
    ASSERT_TRUE(simulator.broadcastEndpoint());
    EXPECT_EQ((Endpoint{kLoopbackBroadcast, simulator.port()}), *simulator.broadcastEndpoint());

    UdpSocket asker(kLoopbackAnyPort);
    const Bytes whoIs = encodeWhoIs({}, true);
    // Must come before allowBroadcast(), while the socket still lacks the option. Being refused,
    // it leaves no I-Am queued for the receive below.
    EXPECT_FALSE(asker.sendTo(whoIs, *simulator.broadcastEndpoint()))
        << "a broadcast needs SO_BROADCAST";
    asker.allowBroadcast();
    ASSERT_TRUE(asker.sendTo(whoIs, *simulator.broadcastEndpoint()));
    // iAmFrom compares the sender with simulator.endpoint(), so an I-Am sent from the broadcast
    // address would be recorded as a failure.
    const auto iAm = iAmFrom(asker, simulator.endpoint(), 2000ms);
    ASSERT_TRUE(iAm);
    EXPECT_EQ(DeviceObject::kDefaultInstance, iAm->deviceInstance);

    BacnetSimulator::Options quiet;
    quiet.receiveBroadcasts = false;
    EXPECT_FALSE(BacnetSimulator(quiet).broadcastEndpoint());
}

TEST(SimulatorDeviceObject, ServesNamesAndUnitsAndLeavesOutAbsentPoints)
{
    BacnetSimulator::Options options;
    options.device.name = "desk probe";
    options.absentPoints = {3000370};
    BacnetSimulator simulator(options);
    UdpSocket client(kLoopbackAnyPort);

    // When the answer is a value, type, text and number are all compared, so the field that does
    // not apply holds an empty text or 0. The present value is thus checked for its type REAL, not
    // for its size. In the error cases these three fields are not looked at.
    const struct {
        const char* name;
        ReadPropertyRequest request;
        Answer::Kind kind;
        AppTag type;
        std::string text;
        std::uint32_t number;
    } cases[] = {
        {"device name", {{kObjectDevice, 3000000}, kPropertyObjectName}, Answer::Kind::Value,
         AppTag::CharacterString, "desk probe", 0},
        {"point name", {{kObjectAnalogInput, 3000367}, kPropertyObjectName}, Answer::Kind::Value,
         AppTag::CharacterString, "probe temperature", 0},
        {"point units", {{kObjectAnalogInput, 3000367}, kPropertyUnits}, Answer::Kind::Value,
         AppTag::Enumerated, "", 62},
        {"present value", {{kObjectAnalogInput, 3000369}, kPropertyPresentValue},
         Answer::Kind::Value, AppTag::Real, "", 0},
        {"absent point", {{kObjectAnalogInput, 3000370}, kPropertyPresentValue},
         Answer::Kind::Error, AppTag::Real, "", 0},
        {"absent point's name", {{kObjectAnalogInput, 3000370}, kPropertyObjectName},
         Answer::Kind::Error, AppTag::Real, "", 0},
        {"another device", {{kObjectDevice, 3000001}, kPropertyObjectName}, Answer::Kind::Error,
         AppTag::Real, "", 0},
        {"device units", {{kObjectDevice, 3000000}, kPropertyUnits}, Answer::Kind::Error,
         AppTag::Real, "", 0},
    };
    // Raised before each use, so the ids run from 1 to 8 and none is 0, the number that
    // value_or(0) below gives for an answer without an id.
    std::uint8_t invokeId = 0;
    for (const auto& c : cases) {
        ASSERT_TRUE(client.sendTo(encodeReadPropertyRequest(++invokeId, c.request),
                                  simulator.endpoint()));
        auto datagram = client.receive(2000ms);
        ASSERT_TRUE(datagram) << c.name;
        const auto answer = decodePropertyAnswer(datagram->bytes.data(), datagram->bytes.size());
        EXPECT_EQ(c.kind, answer.kind) << c.name << ": " << answer.problem;
        EXPECT_EQ(invokeId, answer.invokeId.value_or(0)) << c.name;
        if (c.kind != Answer::Kind::Value) continue;
        EXPECT_EQ(c.type, answer.type) << c.name;
        EXPECT_EQ(c.text, answer.text) << c.name;
        EXPECT_EQ(c.number, answer.number) << c.name;
    }
}

}  // namespace

namespace {

// Object identifiers of the table below: device 3000000, device 4194303
// (the wildcard), device 3000001, analog-input 3000367..3000369.
const char* const kDevice = "02 2D C6 C0";
// An object identifier holds the type in its upper 10 bits and the instance in the lower 22: type
// 8 gives the leading 02, and instance 4194303 fills the rest with 3F FF FF. Cases have to use
// this constant and not an equal literal, because the expected answer is chosen by comparing
// pointers.
const char* const kWildcard = "02 3F FF FF";
const char* const kOtherDevice = "02 2D C6 C1";

}  // namespace

// Each answer's APDU as the standard encodes it, written out by hand: the
// Complex-ACK names the device itself (also when asked by the wildcard),
// then the property, the array index when asked with one, and the value.
TEST(SimulatorDeviceObject, ServesThePropertiesAnEngineeringToolReadsAfterAnIAm)
{
    BacnetSimulator::Options options;
    options.device.name = "desk probe";
    options.device.vendorId = 42;
    options.absentPoints = {3000370};
    BacnetSimulator simulator(options);
    // The two faults show in different status flags. Out of service sets the last of the four,
    // 0001, sent as 82 04 10; unreliable sets the second, 0100, sent as 82 04 40. The 04 counts
    // the unused bits in the last octet.
    simulator.setFault(3000368, PointFault::of(PointFault::Kind::OutOfService));
    simulator.setFault(3000369, PointFault::unreliable(1));
    UdpSocket client(kLoopbackAnyPort);
    const char* const kPoint = "00 2D C8 2F";
    const char* const kOutOfService = "00 2D C8 30";
    const char* const kNoSensor = "00 2D C8 31";

    // The device comes first and its points follow in rising order, each tagged C4 for an object
    // identifier of four octets. Without 3000370 that makes four elements: index 0 gives the count
    // 4, index 2 the first point, 2D C8 2F, and index 5 is past the end.
    const std::string objectList =
        std::string("C4 ") + kDevice + " C4 00 2D C8 2F C4 00 2D C8 30 C4 00 2D C8 31";
    const struct {
        const char* name;
        const char* object;  // hex of the object identifier asked for
        std::uint8_t property;
        // Empty asks for the whole property, which is not the same as 0: index 0 of an array asks
        // for its length.
        std::optional<std::uint8_t> index;
        std::string value;  // application-tagged value, or the Error PDU's class and code
        bool error;
    } cases[] = {
        {"object-identifier", kDevice, 75, {}, std::string("C4 ") + kDevice, false},
        {"object-identifier by the wildcard", kWildcard, 75, {}, std::string("C4 ") + kDevice, false},
        {"object-name", kDevice, 77, {}, textValue("desk probe"), false},
        {"object-name by the wildcard", kWildcard, 77, {}, textValue("desk probe"), false},
        {"object-type device", kDevice, 79, {}, "91 08", false},
        {"system-status operational", kDevice, 112, {}, "91 00", false},
        {"vendor-name", kDevice, 121, {}, textValue("kto desk tools"), false},
        {"vendor-identifier", kWildcard, 120, {}, "21 2A", false},
        {"model-name", kDevice, 70, {}, textValue("ktosim"), false},
        {"protocol-version", kDevice, 98, {}, "21 01", false},
        {"protocol-revision", kDevice, 139, {}, "21 0E", false},
        {"object-list without the absent point", kDevice, 76, {}, objectList, false},
        {"object-list length", kWildcard, 76, 0, "21 04", false},
        {"object-list element", kDevice, 76, 2, "C4 00 2D C8 2F", false},
        {"object-list past its end", kDevice, 76, 5, "91 02 91 2A", true},
        {"max-apdu-length-accepted", kDevice, 62, {}, "22 05 C4", false},
        {"segmentation-supported none", kDevice, 107, {}, "91 03", false},
        {"firmware-revision", kDevice, 44, {}, textValue(KTO_VERSION), false},
        {"application-software-version", kDevice, 12, {}, textValue(KTO_VERSION), false},
        // 41 bits of revision 14: ReadProperty (12), I-Am (26), Who-Is (34).
        {"protocol-services-supported", kDevice, 97, {}, "85 07 07 00 08 00 20 20 00", false},
        // 55 bits of revision 14: analog-input (0), device (8).
        {"protocol-object-types-supported", kDevice, 96, {}, "85 08 01 80 80 00 00 00 00 00", false},
        {"apdu-timeout", kDevice, 11, {}, "22 0B B8", false},
        {"number-of-apdu-retries", kDevice, 73, {}, "21 03", false},
        {"device-address-binding, an empty list", kDevice, 30, {}, "", false},
        {"database-revision", kDevice, 155, {}, "21 00", false},
        {"a point's object-identifier", kPoint, 75, {}, std::string("C4 ") + kPoint, false},
        {"a point's object-type", kPoint, 79, {}, "91 00", false},
        {"a point's status-flags", kPoint, 111, {}, "82 04 00", false},
        {"a point's event-state normal", kPoint, 36, {}, "91 00", false},
        {"a point in service", kPoint, 81, {}, "10", false},
        {"a point's reliability no-fault-detected", kPoint, 103, {}, "91 00", false},
        {"out-of-service: its status flag", kOutOfService, 111, {}, "82 04 10", false},
        {"out-of-service: the property", kOutOfService, 81, {}, "11", false},
        {"fault:no-sensor: its status flag", kNoSensor, 111, {}, "82 04 40", false},
        {"fault:no-sensor: the reliability", kNoSensor, 103, {}, "91 01", false},
        {"fault:no-sensor: still in service", kNoSensor, 81, {}, "10", false},
        {"a property the device lacks", kDevice, 85, {}, "91 02 91 20", true},
        {"the wildcard and a property it lacks", kWildcard, 117, {}, "91 02 91 20", true},
        {"an index on a property that is no array", kDevice, 77, 1, "91 02 91 32", true},
        {"another device", kOtherDevice, 77, {}, "91 01 91 1F", true},
        {"a point's property it lacks", kPoint, 28, {}, "91 02 91 20", true},
        {"an index on a point's units", kPoint, 117, 1, "91 02 91 32", true},
    };
    std::uint8_t invokeId = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ++invokeId;
        char head[64];
        // The request APDU: 00 for an unsegmented confirmed request, 05 for answers of up to 1476
        // octets, the invoke id and 0C for ReadProperty; then the object under context tag 0 (0C,
        // four octets) and the property under context tag 1 (19, one octet).
        std::snprintf(head, sizeof head, "00 05 %02X 0C 0C %s 19 %02X", invokeId, c.object,
                      c.property);
        std::string request = head;
        // Stays empty when no index is asked for. Otherwise it holds context tag 2, such as 29 02
        // for element 2, and the same text goes into the expected Complex-ACK, which repeats the
        // index.
        char index[8] = "";
        if (c.index) std::snprintf(index, sizeof index, " 29 %02X", *c.index);
        request += index;
        Bytes frame = hex("81 0A 00 00 01 04 " + request);
        // The length counts the whole frame, header included, and so depends on the index: 17
        // octets (11) without one, 19 (13) with one. Filling in the low octet alone is enough
        // while the frame stays below 256 octets.
        frame[3] = static_cast<std::uint8_t>(frame.size());
        ASSERT_TRUE(client.sendTo(frame, simulator.endpoint()));
        auto datagram = client.receive(2000ms);
        ASSERT_TRUE(datagram);
        // The copy below starts at offset 6, so a datagram with nothing after its BVLC and NPDU
        // has to end the test first.
        ASSERT_LT(kApduOffset, datagram->bytes.size());
        const Bytes apdu(datagram->bytes.begin() + kApduOffset, datagram->bytes.end());
        char expected[512];
        // An Error PDU, 50, carries class and code straight after the service and does not name
        // the object. A Complex-ACK, 30, repeats object and property and puts the value between
        // the tags 3E and 3F.
        if (c.error)
            std::snprintf(expected, sizeof expected, "50 %02X 0C %s", invokeId, c.value.c_str());
        else
            std::snprintf(expected, sizeof expected, "30 %02X 0C 0C %s 19 %02X%s 3E %s 3F",
                          invokeId, c.object == kWildcard ? kDevice : c.object, c.property, index,
                          c.value.c_str());
        EXPECT_EQ(hexText(hex(expected)), hexText(apdu));
    }
}

TEST(SimulatorDeviceObject, RefusesANameItsCharacterSetCannotHold)
{
    // The same text, with its euro sign, is refused with character set 5 and accepted with 4, so
    // the refusal comes from the pair and not from the name alone. The constructor itself throws,
    // before a simulator exists.
    BacnetSimulator::Options options;
    options.device.name = u8"probe \u20ac";
    options.device.nameCharacterSet = 5;
    EXPECT_THROW(BacnetSimulator{options}, std::invalid_argument);
    options.device.nameCharacterSet = 4;
    EXPECT_NO_THROW(BacnetSimulator{options});
}

TEST(SimulatorDeviceObject, EachDeviceOnItsOwnPortWithItsOwnInstanceValuesAndFaults)
{
    // The points' values follow this clock: at 15 s the ramp stands at 10 + 0.5 * 15 = 17.5.
    // Declared before the simulator, it is destroyed after it.
    std::atomic<double> now{15.0};
    BacnetSimulator::Options options = bacnettest::optionsWithClock(now);
    options.devices = 3;
    options.device.instance = 2000;
    BacnetSimulator simulator(options);
    ASSERT_EQ(3u, simulator.deviceCount());
    // Set on the ramp of the second device alone; the other two serve the same point number and
    // have to keep answering.
    simulator.setFault(1, BacnetSimulator::kFirstInstance + 1, PointFault::of(PointFault::Kind::Abort));

    UdpSocket asker(kLoopbackAnyPort);
    for (std::size_t device = 0; device < 3; ++device) {
        SCOPED_TRACE(device);
        EXPECT_EQ(2000 + device, simulator.device(device).instance);
        EXPECT_EQ(device == 0 ? std::string("ktosim") : "ktosim " + std::to_string(device + 1),
                  simulator.device(device).name);
        EXPECT_EQ(device, simulator.deviceWithInstance(2000 + device));
        for (std::size_t other = 0; other < device; ++other)
            EXPECT_NE(simulator.port(other), simulator.port(device));

        ASSERT_TRUE(asker.sendTo(encodeWhoIs({}, false), simulator.endpoint(device)));
        const auto iAm = iAmFrom(asker, simulator.endpoint(device), 2000ms);
        ASSERT_TRUE(iAm);
        EXPECT_EQ(2000 + device, iAm->deviceInstance);

        UdpBacnetTransport transport(simulator.endpoint(device), 2000ms);
        const auto constant = bacnettest::readPoint(transport, BacnetSimulator::kFirstInstance);
        EXPECT_EQ(1, constant.got) << constant.problem;
        // Each device adds its index to the profile's value, so an answer from the wrong device
        // shows in the number: 21.5, 22.5 and 23.5.
        EXPECT_FLOAT_EQ(21.5f + device, constant.value);
        const auto ramp = bacnettest::readPoint(transport, BacnetSimulator::kFirstInstance + 1);
        if (device == 1) {
            EXPECT_EQ(0, ramp.got);
            EXPECT_NE(std::string::npos, ramp.problem.find("abort")) << ramp.problem;
        } else {
            EXPECT_EQ(1, ramp.got) << ramp.problem;
            EXPECT_FLOAT_EQ(17.5f + device, ramp.value);
        }
    }
    EXPECT_FALSE(simulator.deviceWithInstance(2003));
    EXPECT_THROW(simulator.setFault(3, BacnetSimulator::kFirstInstance, PointFault::none()),
                 std::out_of_range);

    BacnetSimulator::Options tooMany;
    tooMany.devices = 2;
    // The second device would get 4194303, the wildcard instance, which a device cannot have as
    // its own, so the constructor has to refuse the whole set.
    tooMany.device.instance = kWildcardDeviceInstance - 1;
    EXPECT_THROW(BacnetSimulator{tooMany}, std::invalid_argument);
}
