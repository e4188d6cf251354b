// Discovery over loopback against simulators: Who-Is by broadcast to
// 127.255.255.255 on one simulator's port (a broadcast reaches one port
// only, so a second simulator on another port is asked by unicast), the
// four points of each device, and resolving a device instance to its address.

#include <thread>

#include <gtest/gtest.h>

#include "bacnet/bacnet_simulator.h"
#include "bacnet/udp_socket.h"
#include "commissioning/discovery.h"

using namespace ktohost;
using namespace std::chrono_literals;
using bacnet::BacnetSimulator;
using bacnet::Endpoint;

namespace {

constexpr std::uint32_t kLoopbackBroadcast = 0x7FFFFFFF;

BacnetSimulator::Options simulatorOptions(std::uint32_t instance,
                                          std::set<std::uint32_t> absentPoints = {})
{
    BacnetSimulator::Options options;
    options.device.instance = instance;
    options.device.vendorId = 7;
    options.absentPoints = std::move(absentPoints);
    options.clock = [] { return 15.0; };
    return options;
}

DiscoveryOptions askingFor(std::vector<Endpoint> broadcastTo, std::vector<Endpoint> peers)
{
    DiscoveryOptions options;
    options.broadcastTo = std::move(broadcastTo);
    options.peers = std::move(peers);
    options.timeout = 500ms;
    options.readTimeout = 1000ms;
    return options;
}

Endpoint broadcastTo(const BacnetSimulator& simulator)
{
    return {kLoopbackBroadcast, simulator.port()};
}

// Each run of blanks as one blank and no blank before a line end or at a
// line start: the table's content without its column widths.
std::string withSingleBlanks(const std::string& text)
{
    std::string result;
    for (char c : text) {
        if (c == ' ' && (result.empty() || result.back() == ' ' || result.back() == '\n')) continue;
        if (c == '\n' && !result.empty() && result.back() == ' ') result.pop_back();
        result += c;
    }
    return result;
}

// A loopback port that nothing answers on.
Endpoint silentPort()
{
    bacnet::UdpSocket closed(Endpoint{0x7F000001, 0});
    return closed.local();
}

TEST(Discovery, FindsZeroOneAndTwoDevices)
{
    BacnetSimulator first(simulatorOptions(3000000));
    BacnetSimulator second(simulatorOptions(17));

    const struct {
        const char* name;
        DiscoveryOptions options;
        std::vector<std::pair<std::uint32_t, Endpoint>> found;
    } cases[] = {
        {"nothing on the port", askingFor({{kLoopbackBroadcast, silentPort().port}}, {silentPort()}),
         {}},
        {"one by broadcast", askingFor({broadcastTo(first)}, {}),
         {{3000000, first.endpoint()}}},
        {"one by unicast", askingFor({}, {second.endpoint()}), {{17, second.endpoint()}}},
        {"two: broadcast and unicast", askingFor({broadcastTo(first)}, {second.endpoint()}),
         {{17, second.endpoint()}, {3000000, first.endpoint()}}},
        {"the same device twice is listed once",
         askingFor({broadcastTo(first)}, {first.endpoint()}), {{3000000, first.endpoint()}}},
    };
    for (const auto& c : cases) {
        const auto devices = findDevices(c.options);
        ASSERT_EQ(c.found.size(), devices.size()) << c.name;
        for (std::size_t i = 0; i < devices.size(); ++i) {
            EXPECT_EQ(c.found[i].first, devices[i].iAm.deviceInstance) << c.name;
            EXPECT_EQ(c.found[i].second, devices[i].address) << c.name;
            EXPECT_EQ(7u, devices[i].iAm.vendorId) << c.name;
        }
    }
}

// A device may broadcast its I-Am rather than answer the asker: it is heard
// where the Who-Is was broadcast.
TEST(Discovery, HearsAnIAmThatIsBroadcastInsteadOfSentBack)
{
    bacnet::UdpSocket device(Endpoint{0x7F000001, 0});
    device.allowBroadcast();
    const Endpoint broadcast{kLoopbackBroadcast, silentPort().port};
    std::thread answer([&] {
        const auto whoIs = device.receive(2000ms);
        if (whoIs && bacnet::decodeWhoIs(whoIs->bytes.data(), whoIs->bytes.size()))
            device.sendTo(bacnet::encodeIAm({99, 480, 3, 5}), broadcast);
    });
    const auto devices = findDevices(askingFor({broadcast}, {device.local()}));
    answer.join();
    ASSERT_EQ(1u, devices.size());
    EXPECT_EQ((bacnet::IAm{99, 480, 3, 5}), devices[0].iAm);
    EXPECT_EQ(device.local(), devices[0].address);
}

TEST(Discovery, ReportsEachPointPresentOrMissingInTheTable)
{
    BacnetSimulator complete(simulatorOptions(3000000));
    BacnetSimulator lacking(simulatorOptions(3000001, {3000369}));

    const auto devices =
        discover(askingFor({broadcastTo(complete)}, {lacking.endpoint()}));
    ASSERT_EQ(2u, devices.size());
    EXPECT_TRUE(devices[0].hasAllPoints());
    EXPECT_FALSE(devices[1].hasAllPoints());
    ASSERT_EQ(4u, devices[1].points.size());
    EXPECT_FALSE(devices[1].points[2].present);
    EXPECT_EQ("error: object/unknown-object", devices[1].points[2].problem);

    // The simulators at t = 15 s: 21.5, 10 + 0.5 t, 50 + 5 sin(2 pi t / 60), 100 - 0.25 t.
    const std::string a = complete.endpoint().text();
    const std::string b = lacking.endpoint().text();
    EXPECT_EQ("DEVICE ADDRESS VENDOR MAX-APDU POINT STATE VALUE UNITS NAME\n"
              "3000000 " + a + " 7 1476 analog-input 3000367 present 21.5 62 \"probe temperature\"\n"
              "analog-input 3000368 present 17.5 98 \"probe ramp\"\n"
              "analog-input 3000369 present 55 29 \"probe humidity\"\n"
              "analog-input 3000370 present 96.25 98 \"probe level\"\n"
              "3000001 " + b + " 7 1476 analog-input 3000367 present 21.5 62 \"probe temperature\"\n"
              "analog-input 3000368 present 17.5 98 \"probe ramp\"\n"
              "analog-input 3000369 missing error: object/unknown-object - -\n"
              "analog-input 3000370 present 96.25 98 \"probe level\"\n"
              "2 devices found, 1 with all 4 points of the probe\n",
              withSingleBlanks(discoveryTable(devices, 500ms)));
    EXPECT_EQ("no device answered Who-Is within 500 ms\n", discoveryTable({}, 500ms));
}

TEST(Discovery, ResolvesADeviceInstanceToItsAddressOrSaysWhereItAsked)
{
    BacnetSimulator first(simulatorOptions(3000000));
    BacnetSimulator second(simulatorOptions(3000001));
    const auto options = askingFor({broadcastTo(first)}, {second.endpoint()});

    EXPECT_EQ(first.endpoint(), resolveDevice(3000000, options));
    EXPECT_EQ(second.endpoint(), resolveDevice(3000001, options));
    try {
        resolveDevice(3000002, options);
        ADD_FAILURE() << "device 3000002 resolved";
    } catch (const std::runtime_error& error) {
        EXPECT_EQ("device 3000002: no I-Am within 500 ms (Who-Is sent to 127.255.255.255:" +
                      std::to_string(first.port()) + ", " + second.endpoint().text() + ")",
                  std::string(error.what()));
    }
}

}  // namespace
