// KtoBacNetDevice::Init of the stand-in host: the configuration chooses the
// transport, and a BACnet/IP device reads the simulator.

#include <future>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>
#include <json/reader.h>

#include "../../host/KtoBacNetDevice.h"
#include "Loopback.h"
#include "device_state.h"
#include "support/StdoutCapture.h"

using bacnet::BacnetSimulator;
using namespace std::chrono_literals;

namespace {

// The host's BACnet base with the device-specific operations left empty.
class PlainBacnetDevice : public KtoBacNetDevice {
public:
    // The base leaves these two operations to each device; the tests here need only its transport,
    // so they do nothing.
    int LoadFromCache(const unsigned char*, int) override { return 0; }
    void RoundDone() override {}
};

// Throws on text that does not parse, so a slip in a test's JSON does not pass on as a null
// configuration.
Json::Value json(const std::string& text)
{
    Json::Value value;
    std::istringstream in(text);
    std::string errors;
    if (!Json::parseFromStream(Json::CharReaderBuilder(), in, &value, &errors))
        throw std::invalid_argument(errors);
    return value;
}

// The address goes into the JSON as it is, so it must hold no quote or backslash. The short
// timeout keeps a test with a lost answer from waiting long.
std::string bacnetIpConfig(const std::string& address)
{
    return R"({"address": ")" + address + R"(", "transport": "bacnet/ip", "apduTimeoutMs": 300})";
}

// Order matters: the simulator is given the clock, which as an atomic cannot be copied, so now
// must be declared before it and outlive it. Members are destroyed in reverse, the device first.
class BacnetIpDevice : public ::testing::Test {
protected:
    std::atomic<double> now{15.0};
    BacnetSimulator simulator{bacnettest::optionsWithClock(now)};
    PlainBacnetDevice device;
};

TEST_F(BacnetIpDevice, ReadsThePeerNamedByAddressOrHostName)
{
    // The port is known only once the simulator runs, so the address is put together here.
    const std::string port = std::to_string(simulator.port());
    // The same device is set up twice, so the second Init() must also leave it with a working
    // transport, this time through name resolution.
    for (const std::string& address : {"127.0.0.1:" + port, "localhost:" + port}) {
        SCOPED_TRACE(address);
        ASSERT_TRUE(device.Init({}, 7, json(bacnetIpConfig(address))));
        ASSERT_NE(0, device.Send_Read_Property_Request_Address(
                         OBJECT_ANALOG_INPUT, BacnetSimulator::kFirstInstance + 1,
                         PROP_PRESENT_VALUE, BACNET_ARRAY_ALL));
        ASSERT_NE(0, device.Receive());
        // What the simulator gives for its second instance while the clock stands at 15.
        EXPECT_FLOAT_EQ(17.5f, device.presentValue_);
    }
}

TEST_F(BacnetIpDevice, AFailedReceiveReachesTheHostWithItsProblemAndPrintsNothing)
{
    const std::string address = "127.0.0.1:" + std::to_string(simulator.port());
    ASSERT_TRUE(device.Init({}, 7, json(bacnetIpConfig(address))));
    // Set for the first instance only, the one requested below.
    simulator.setFault(BacnetSimulator::kFirstInstance,
                       bacnet::PointFault::of(bacnet::PointFault::Kind::Reject));
    // Capturing starts after Init(), so the empty list at the end speaks for the request and the
    // receive alone.
    testsupport::StdoutCapture capture;
    ASSERT_NE(0, device.Send_Read_Property_Request_Address(OBJECT_ANALOG_INPUT,
                                                           BacnetSimulator::kFirstInstance,
                                                           PROP_PRESENT_VALUE, BACNET_ARRAY_ALL));
    EXPECT_EQ(0, device.Receive());
    const auto calls = hostsim::stateOf(&device)->journal.calls();
    // Must be an ASSERT: back() on an empty journal would be undefined.
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ("ReceiveFailed reject: parameter-out-of-range", calls.back().text());
    EXPECT_EQ(std::vector<std::string>{}, capture.lines());
}

// Existing configurations name no transport, or another one, with any
// address text: the scripted transport stays.
TEST(DeviceTransport, OtherConfigurationsKeepTheScriptedTransport)
{
    // The last two rows are of the wrong type, a number as transport and an array in place of an
    // object, so Init() has to check types before it looks up members.
    const char* configs[] = {
        R"({"address": "plc-7"})",
        R"({"address": "127.0.0.1:47808", "transport": "script"})",
        R"({"address": "not an address", "transport": 5})",
        R"([])",
    };
    for (const char* config : configs) {
        SCOPED_TRACE(config);
        PlainBacnetDevice device;
        ASSERT_TRUE(device.Init({}, 1, json(config)));
        auto state = hostsim::stateOf(&device);
        // Compares addresses: the transport in use must be the script object itself, not one that
        // behaves like it.
        EXPECT_EQ(&state->script(), state->transport().get());
    }
}

TEST(DeviceTransport, UnusableBacnetIpConfigurationIsAClearError)
{
    struct Case {
        const char* config;
        const char* message;
    };
    // Each message is a part of the expected text. Ports 0 and 65536 lie just outside the range on
    // either side, and "47808x" makes sure that a number with a tail is not read as 47808.
    const Case cases[] = {
        {R"({"transport": "bacnet/ip"})", "\"address\" as \"HOST:PORT\""},
        {R"({"transport": "bacnet/ip", "address": 47808})", "\"address\" as \"HOST:PORT\""},
        {R"({"transport": "bacnet/ip", "address": "127.0.0.1"})", "\"127.0.0.1\" is not HOST:PORT"},
        {R"({"transport": "bacnet/ip", "address": "127.0.0.1:"})", "has no numeric port"},
        {R"({"transport": "bacnet/ip", "address": "127.0.0.1:47808x"})", "has no numeric port"},
        {R"({"transport": "bacnet/ip", "address": "127.0.0.1:0"})", "port outside 1..65535"},
        {R"({"transport": "bacnet/ip", "address": "127.0.0.1:65536"})", "port outside 1..65535"},
        {R"({"transport": "bacnet/ip", "address": ":47808"})", "host is empty"},
        {R"({"transport": "bacnet/ip", "address": "127.0.0.1:47808", "apduTimeoutMs": 0})",
         "\"apduTimeoutMs\" must be an integer"},
        {R"({"transport": "bacnet/ip", "address": "127.0.0.1:47808", "apduTimeoutMs": "3000"})",
         "\"apduTimeoutMs\" must be an integer"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.config);
        PlainBacnetDevice device;
        // json() throws the same type as Init(), so the message check below is what tells a slip
        // in the JSON from the intended error. An exception of another type escapes and fails the
        // test.
        try {
            device.Init({}, 1, json(c.config));
            ADD_FAILURE() << "no error";
        } catch (const std::invalid_argument& error) {
            EXPECT_NE(std::string::npos, std::string(error.what()).find(c.message)) << error.what();
        }
    }
}

// The host cancels a device's exchanges before deleting it: a Receive()
// waiting out a long timeout returns 0 at once, with either transport.
TEST(DeviceTransport, CancelledExchangesEndAWaitingReceiveAtOnce)
{
    bacnet::UdpSocket silentPeer({0x7F000001, 0});
    const std::string configs[] = {
        R"({"address": "plc-7"})",
        R"({"address": ")" + silentPeer.local().text() +
            R"(", "transport": "bacnet/ip", "apduTimeoutMs": 600000})",
    };
    for (const std::string& config : configs) {
        SCOPED_TRACE(config);
        PlainBacnetDevice device;
        ASSERT_TRUE(device.Init({}, 1, json(config)));
        auto state = hostsim::stateOf(&device);
        // Only the scripted transport uses this step. Its 600 s and the 600000 ms above are the
        // same wait, so neither transport can return by itself within the 5 s allowed below.
        state->script().push(hostsim::ScriptStep::answer(1.0f, 600s));
        ASSERT_NE(0, device.Send_Read_Property_Request_Address(
                         OBJECT_ANALOG_INPUT, BacnetSimulator::kFirstInstance, PROP_PRESENT_VALUE,
                         BACNET_ARRAY_ALL));
        // The async policy forces a thread of its own; a deferred call would not start before
        // get(), and wait_for() would never report ready.
        auto received = std::async(std::launch::async, [&device] { return device.Receive(); });
        // Gives the receive time to start waiting before the cancel.
        std::this_thread::sleep_for(50ms);
        state->cancelExchanges();
        // If this fails, the future's destructor still waits for the receive to end, so the
        // failure may show only after the long timeout.
        ASSERT_EQ(std::future_status::ready, received.wait_for(5s));
        EXPECT_EQ(0, received.get());
        // The cancel lasts: a receive that starts after it gives 0 as well.
        EXPECT_EQ(0, device.Receive());
    }
}

}  // namespace
