// The simulator, the UDP transport and the stand-in host's BACnet base run
// on threads with a 64 KiB stack, as on a unit whose threads get small
// stacks (ulimit -s 64).

#include <gtest/gtest.h>
#include <json/value.h>

#include "../../host/KtoBacNetDevice.h"
#include "Loopback.h"
#include "bacnet/stack_thread.h"
#include "bacnet/udp_bacnet_transport.h"

namespace {

using bacnet::BacnetSimulator;
using namespace std::chrono_literals;

constexpr std::size_t kSmallStack = 64 * 1024;

// Fills in the two overrides with nothing, so that what runs on the small stack is the base
// class's own code.
class PlainBacnetDevice : public KtoBacNetDevice {
public:
    int LoadFromCache(const unsigned char*, int) override { return 0; }
    void RoundDone() override {}
};

// Returns after the body has finished, so a body may capture the test's locals by reference and
// the test may read them afterwards without a lock.
void OnSmallStack(const std::function<void()>& body)
{
    bacnet::StackThread thread(kSmallStack, body);
    thread.join();
}

TEST(SmallStack, SimulatorTransportAndHostDeviceServeAndReadOnA64KiBStack)
{
    std::atomic<double> now{15.0};
    std::unique_ptr<BacnetSimulator> simulator;
    // Construction, use and destruction each get a small stack of their own. The pointer lives
    // outside the bodies because the simulator must keep serving between them.
    OnSmallStack([&] {
        simulator = std::make_unique<BacnetSimulator>(bacnettest::optionsWithClock(now));
    });
    ASSERT_TRUE(simulator);

    bacnettest::Reading reading;
    OnSmallStack([&] {
        bacnet::UdpBacnetTransport transport(simulator->endpoint(), 2s);
        reading = bacnettest::readPoint(transport, BacnetSimulator::kFirstInstance + 1);
    });
    EXPECT_EQ(1, reading.got) << reading.problem;
    // The ramp's value with the clock held at 15 s.
    EXPECT_FLOAT_EQ(17.5f, reading.value);

    int received = 0;
    float value = 0.0f;
    OnSmallStack([&] {
        PlainBacnetDevice device;
        Json::Value config(Json::objectValue);
        config["address"] = simulator->endpoint().text();
        config["transport"] = "bacnet/ip";
        device.Init({}, 1, config);
        // Receives only after a successful send, so a failed send leaves received at 0 and fails
        // the check below.
        if (device.Send_Read_Property_Request_Address(OBJECT_ANALOG_INPUT,
                                                      BacnetSimulator::kFirstInstance,
                                                      PROP_PRESENT_VALUE, BACNET_ARRAY_ALL))
            received = device.Receive();
        value = device.presentValue_;
    });
    EXPECT_EQ(1, received);
    EXPECT_FLOAT_EQ(21.5f, value);

    OnSmallStack([&] { simulator.reset(); });
}

}  // namespace
