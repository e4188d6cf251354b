// A plug-in whose devices take 30 s to delete: a stop that a second SIGINT
// has to cut short.

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "host/KtoBacNetDevice.h"
#include "host/Provider.h"

namespace {

class SlowStopDevice : public KtoBacNetDevice {
public:
    ~SlowStopDevice() override { std::this_thread::sleep_for(std::chrono::seconds(30)); }
    int LoadFromCache(const unsigned char*, int) override { return 0; }
    void RoundDone() override {}
};

class SlowStopProvider : public KtoSocketDeviceProvider {
public:
    KtoSocketDevice* create() const override { return new SlowStopDevice(); }
};

}  // namespace

extern "C" __attribute__((visibility("default"))) std::vector<std::shared_ptr<Provider>>
get_providers()
{
    return {std::make_shared<SlowStopProvider>()};
}
