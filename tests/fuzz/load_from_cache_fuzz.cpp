// LoadFromCache with arbitrary bytes and lengths through the built plug-in,
// on one device that the host has initialised (mode 5, example thresholds).
// The first four octets are the length the host claims, the rest the bytes
// it passes (none: a null pointer); the host's string form gets the rest
// too. Only 27 bytes are taken: the round then sends and saves them with
// the restore time in place of the cached one. Anything else is refused
// without a call into the host.
#include <cstring>
#include <memory>
#include <string>

#include "FuzzSupport.h"
#include "hostsim/device_state.h"
#include "support/PluginLibrary.h"

namespace {

constexpr int kRecordSize = 27;
constexpr std::size_t kTimeOffset = 20;

struct RestoredDevice {
    testsupport::PluginLibrary plugin;
    std::unique_ptr<KtoSocketDevice> device = plugin.create();
    std::shared_ptr<hostsim::DeviceState> state = hostsim::stateOf(device.get());

    RestoredDevice()
    {
        const Json::Value settings =
            fuzzsupport::ParseJsonFile(EXAMPLES_DIR "/settings-mode5.json");
        device->Init(std::weak_ptr<KtoController>(), 17, Json::Value(Json::objectValue));
        FUZZ_CHECK(device->InitSetting(settings));
        state->journal.clear();
    }
};

RestoredDevice& Device()
{
    static RestoredDevice device;
    return device;
}

// The round of an accepted restore sent and saved the cached bytes, bar the time.
void CheckRound(const hostsim::Journal& journal, const unsigned char* cached)
{
    const auto calls = journal.calls();
    FUZZ_CHECK(!calls.empty() && calls.front().op == "SendSP");
    FUZZ_CHECK(calls.back().op == "SaveDeviceHistory");
    const auto& sent = calls.front().bytes;
    FUZZ_CHECK(sent.size() == kRecordSize && calls.back().bytes == sent);
    FUZZ_CHECK(std::memcmp(sent.data(), cached, kTimeOffset) == 0);
}

void CheckRestore(const hostsim::Journal& journal, int result, bool expected,
                  const unsigned char* cached)
{
    FUZZ_CHECK(result == (expected ? 1 : 0));
    if (expected)
        CheckRound(journal, cached);
    else
        FUZZ_CHECK(journal.calls().empty());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzsupport::SilenceStdout();
    fuzzsupport::WorkDirWithExampleSignals();
    Device();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    RestoredDevice& d = Device();
    std::int32_t claimed = static_cast<std::int32_t>(size);
    if (size >= sizeof claimed) {
        std::memcpy(&claimed, data, sizeof claimed);
        data += sizeof claimed;
        size -= sizeof claimed;
    }
    const unsigned char* bytes = size ? data : nullptr;

    // A host that claims 27 bytes passes 27 readable ones or a null
    // pointer; any other claim must not be read at all.
    if (claimed != kRecordSize || bytes == nullptr || size >= kRecordSize) {
        d.state->journal.clear();
        const int result = d.device->LoadFromCache(bytes, claimed);
        CheckRestore(d.state->journal, result, claimed == kRecordSize && bytes != nullptr, bytes);
    }

    d.state->journal.clear();
    const std::string cached(reinterpret_cast<const char*>(data), size);
    const int result = d.device->LoadFromCache(cached);
    CheckRestore(d.state->journal, result, size == kRecordSize, data);
    return 0;
}
