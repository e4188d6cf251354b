/*
 * Feeds command-line texts for point faults to bacnet::parsePointFaultSetting and checks both
 * outcomes. Accepted texts sit in a table beside the device, instance, kind and duration they must
 * yield. Each kind from that table is also turned into its name and back, which ties the parser's
 * vocabulary to faultKindName and faultKindNamed. Refused texts sit in a second table beside a
 * piece of the std::invalid_argument message, so a text must fail for the right part and not just
 * fail. The cases share no state and can be reordered or extended freely.
 */
#include <gtest/gtest.h>

#include "bacnet/point_fault.h"

namespace {

using bacnet::PointFault;
using bacnet::PointFaultSetting;
using Kind = PointFault::Kind;
using namespace std::chrono_literals;

}  // namespace

TEST(FaultSetting, EveryKindByItsNameWithAndWithoutADuration)
{
    struct Case {
        const char* text;
        // Empty when the text names no device. This differs from device 0: "0:3000370=reject" must
        // yield 0, not an empty optional.
        std::optional<std::uint32_t> device;
        std::uint32_t instance;
        Kind kind;
        // Seconds in the text become whole milliseconds here: "2.5" gives 2500ms and "0.001" gives
        // 1ms. Empty means the text set no duration.
        std::optional<std::chrono::milliseconds> lasts;
    };
    const Case cases[] = {
        {"3000367=no-answer", std::nullopt, 3000367, Kind::NoAnswer, std::nullopt},
        {"3000368=delay:2.5", std::nullopt, 3000368, Kind::Delay, 2500ms},
        {"2:3000369=error:1", 2u, 3000369, Kind::Error, 1000ms},
        {"0:3000370=reject", 0u, 3000370, Kind::Reject, std::nullopt},
        {"4294967295:3000367=abort:0.001", 4294967295u, 3000367, Kind::Abort, 1ms},
        {"3000368=wrong-invoke-id", std::nullopt, 3000368, Kind::WrongInvokeId, std::nullopt},
        {"3000001:3000368=malformed:30", 3000001u, 3000368, Kind::Malformed, 30000ms},
        {"3000368=non-real", std::nullopt, 3000368, Kind::NonReal, std::nullopt},
        {"3000369=out-of-service", std::nullopt, 3000369, Kind::OutOfService, std::nullopt},
        {"3000369=out-of-service:4", std::nullopt, 3000369, Kind::OutOfService, 4000ms},
        {"7:3000370=fault:open-loop", 7u, 3000370, Kind::Unreliable, std::nullopt},
        {"3000370=fault:over-range:12", std::nullopt, 3000370, Kind::Unreliable, 12000ms},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const PointFaultSetting setting = bacnet::parsePointFaultSetting(c.text);
        EXPECT_EQ(c.device, setting.device);
        EXPECT_EQ(c.instance, setting.instance);
        EXPECT_EQ(c.kind, setting.fault.kind);
        EXPECT_EQ(c.lasts, setting.lasts);
        // Name and kind must map to each other in both directions, so a kind added to only one of
        // the two functions fails here.
        EXPECT_EQ(c.kind, bacnet::faultKindNamed(bacnet::faultKindName(c.kind)));
    }
    // The number after "delay:" is how long the fault lasts, not how late the answer comes. The
    // lateness of a plain "delay" is this constant.
    EXPECT_EQ(PointFaultSetting::kCommandLineDelay, bacnet::parsePointFaultSetting("3000367=delay").fault.delay);
    EXPECT_EQ(bacnet::AppTag::Unsigned, bacnet::parsePointFaultSetting("3000367=non-real").fault.nonRealType);
    // Reliability 4 open-loop, 2 over-range, 1 no-sensor.
    EXPECT_EQ(4u, bacnet::parsePointFaultSetting("3000367=fault:open-loop").fault.reliability);
    // The reliability name ends at its own colon, so "over-range:1" is reliability 2 for one
    // second and not an unknown name.
    EXPECT_EQ(2u, bacnet::parsePointFaultSetting("3000367=fault:over-range:1").fault.reliability);
    EXPECT_EQ(1u, bacnet::parsePointFaultSetting("1:3000367=fault:no-sensor").fault.reliability);
}

TEST(FaultSetting, RefusesWhatIsNotDeviceColonInstanceEqualsKindColonSeconds)
{
    // Each text is paired with a fragment of the expected message. In "2:2:3000368=abort" the
    // first colon ends DEVICE, so the complaint is about the INSTANCE "2:3000368". 4294967296 is
    // one past the largest 32-bit number, and 3000366 and 3000371 lie just outside the instance
    // range.
    const std::pair<const char*, const char*> cases[] = {
        {"3000368", "is not [DEVICE:]INSTANCE=KIND[:SECONDS]"},
        {":3000368=abort", "DEVICE must be a number, 0..4294967295"},
        {"x:3000368=abort", "DEVICE must be a number"},
        {"-1:3000368=abort", "DEVICE must be a number"},
        {"4294967296:3000368=abort", "DEVICE must be a number"},
        {"2:2:3000368=abort", "INSTANCE must be one of"},
        {"2:=abort", "INSTANCE must be one of"},
        {"=abort", "INSTANCE must be one of 3000367..3000370"},
        {"3000366=abort", "INSTANCE must be one of 3000367..3000370"},
        {"3000371=abort", "INSTANCE must be one of 3000367..3000370"},
        {"+3000368=abort", "INSTANCE must be one of"},
        {"3000368x=abort", "INSTANCE must be one of"},
        {"3000368=", "KIND must be one of no-answer, delay, error, reject, abort, wrong-invoke-id, "
                     "malformed, non-real, out-of-service, fault:RELIABILITY"},
        {"3000368=fault", "RELIABILITY of fault:RELIABILITY must be one of"},
        {"3000368=fault:", "RELIABILITY of fault:RELIABILITY must be one of no-sensor, over-range"},
        {"3000368=fault:no-fault-detected", "RELIABILITY of fault:RELIABILITY must be one of"},
        {"3000368=fault:broken", "RELIABILITY of fault:RELIABILITY must be one of"},
        {"3000368=fault:no-sensor:", "SECONDS must be a positive number"},
        {"3000368=out-of-service:x", "SECONDS must be a positive number"},
        {"3000368=Abort", "KIND must be one of"},
        {"3000368=none", "KIND must be one of"},
        {"3000368=abort:", "SECONDS must be a positive number"},
        {"3000368=abort:0", "SECONDS must be a positive number"},
        {"3000368=abort:-1", "SECONDS must be a positive number"},
        {"3000368=abort:2s", "SECONDS must be a positive number"},
        {"3000368=abort:nan", "SECONDS must be a positive number"},
        {"3000368=abort:inf", "SECONDS must be a positive number"},
    };
    for (const auto& [text, message] : cases) {
        SCOPED_TRACE(text);
        try {
            bacnet::parsePointFaultSetting(text);
            // Reached only when nothing was thrown. It records a failure without leaving the loop,
            // so the remaining texts are still tried.
            ADD_FAILURE() << "accepted";
        } catch (const std::invalid_argument& error) {
            EXPECT_NE(std::string::npos, std::string(error.what()).find(message)) << error.what();
        }
    }
}
