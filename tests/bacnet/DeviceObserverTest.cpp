// The stand-in host's per-device view of calls: a journal for tests, or an
// observer alone as the desk host keeps it.

#include <gtest/gtest.h>

#include "../../host/KtoBacNetDevice.h"
#include "device_state.h"

namespace {

class PlainBacnetDevice : public KtoBacNetDevice {
public:
    int LoadFromCache(const unsigned char*, int) override { return 0; }
    void RoundDone() override {}
};

// A device whose calls only its observer sees, next to one that journals;
// then a device made after the first is gone (often at its address) starts
// afresh: journaled, observed by nobody.
TEST(DeviceObserver, EachDeviceHasItsOwnObserverAndJournalAndAFreshOneAfterDeletion)
{
    std::vector<std::string> observed;
    PlainBacnetDevice journaled;
    const void* firstAddress = nullptr;
    {
        auto watched = std::make_unique<PlainBacnetDevice>();
        firstAddress = watched.get();
        auto state = hostsim::stateOf(watched.get());
        state->setJournaling(false);
        state->setObserver([&observed](const KtoVDevice&, const hostsim::Call& call) {
            observed.push_back(call.text());
        });
        watched->SendDelayData(1);
        journaled.SendDelayData(2);
        watched->ReadDi(3);
        EXPECT_TRUE(state->journal.calls().empty());
    }
    EXPECT_EQ((std::vector<std::string>{"SendDelayData 1", "ReadDi 3"}), observed);
    EXPECT_EQ((std::vector<std::string>{"SendDelayData"}), hostsim::stateOf(&journaled)->journal.ops());

    auto next = std::make_unique<PlainBacnetDevice>();
    next->ReadDi(4);
    EXPECT_EQ(2u, observed.size()) << (next.get() == firstAddress ? "at the same address" : "");
    EXPECT_EQ((std::vector<std::string>{"ReadDi"}), hostsim::stateOf(next.get())->journal.ops());
}

}  // namespace
