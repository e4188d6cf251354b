// InitSetting with arbitrary JSON through the built plug-in, as the host
// meets it: each input gets a new device from the provider, Init, the
// settings (which start its sampling thread), a cache restore that runs a
// round on what they loaded, and the device's deletion, which must stop its
// thread. Exceptions of the JSON library and of the INI reader reach the
// host as written, and so does the std::system_error of a sampling thread
// that the system refused (a busy machine, not a fault of the code);
// anything else is a finding.
#include <memory>
#include <system_error>

#include <boost/property_tree/exceptions.hpp>
#include <json/value.h>

#include "FuzzSupport.h"
#include "hostsim/device_state.h"
#include "support/PluginLibrary.h"

namespace {

constexpr unsigned int kDataId = 17;
constexpr int kRecordSize = 27;

testsupport::PluginLibrary& Plugin()
{
    static testsupport::PluginLibrary plugin;
    return plugin;
}

enum class Outcome { Applied, SettingsRaised, ThreadRefused };

// Runs the host's calls and says how the settings ended.
Outcome HostCalls(KtoSocketDevice& device, const Json::Value& settings)
{
    // No "address": the sampling passes make no exchange.
    device.Init(std::weak_ptr<KtoController>(), kDataId, Json::Value(Json::objectValue));
    try {
        device.InitSetting(settings);
    } catch (const Json::Exception&) {
        return Outcome::SettingsRaised;
    } catch (const boost::property_tree::ptree_error&) {
        return Outcome::SettingsRaised;
    } catch (const std::system_error& refused) {
        FUZZ_CHECK(refused.code() == std::errc::resource_unavailable_try_again);
        return Outcome::ThreadRefused;
    }
    const unsigned char cached[kRecordSize] = {};
    try {
        FUZZ_CHECK(device.LoadFromCache(cached, kRecordSize) == 1);
    } catch (const Json::Exception&) {
    }
    return Outcome::Applied;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzsupport::SilenceStdout();
    fuzzsupport::WorkDirWithExampleSignals();
    Plugin();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Json::Value settings;
    if (!fuzzsupport::ParseJson(data, size, settings)) return 0;
    std::unique_ptr<KtoSocketDevice> device = Plugin().create();
    const auto state = hostsim::stateOf(device.get());
    const Outcome outcome = HostCalls(*device, settings);
    device.reset();
    if (outcome != Outcome::ThreadRefused)
        FUZZ_CHECK(state->journal.count("InitSetting") ==
                   (outcome == Outcome::Applied ? 1u : 0u));
    FUZZ_CHECK(state->journal.count("SendSP") == state->journal.count("SaveDeviceHistory"));
    return 0;
}
