// The simulator's device object: I-Am to the Who-Is requests whose range
// includes it, by unicast and by broadcast on loopback, and the object-name
// and units of its points.

#include <gtest/gtest.h>

#include "bacnet/bacnet_simulator.h"
#include "bacnet/client_codec.h"
#include "bacnet/property_answer.h"
#include "bacnet/udp_socket.h"
#include "bacnet/who_is.h"

using namespace bacnet;
using namespace std::chrono_literals;

namespace {

const Endpoint kLoopbackAnyPort{0x7F000001, 0};
const std::uint32_t kLoopbackBroadcast = 0x7FFFFFFF;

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
    EXPECT_FALSE(asker.sendTo(whoIs, *simulator.broadcastEndpoint()))
        << "a broadcast needs SO_BROADCAST";
    asker.allowBroadcast();
    ASSERT_TRUE(asker.sendTo(whoIs, *simulator.broadcastEndpoint()));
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
