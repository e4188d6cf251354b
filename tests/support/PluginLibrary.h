#pragma once

#include <memory>
#include <string>
#include <vector>

#include <json/value.h>

#include "host/KtoSocketDevice.h"
#include "host/Provider.h"

namespace testsupport {

// The built plug-in, loaded with dlopen as the host loads it.
class PluginLibrary {
public:
    explicit PluginLibrary(const std::string& path = PLUGIN_PATH);
    ~PluginLibrary();
    PluginLibrary(const PluginLibrary&) = delete;
    PluginLibrary& operator=(const PluginLibrary&) = delete;

    std::vector<std::shared_ptr<Provider>> providers() const;
    // A new device from a fresh provider; the caller owns it.
    std::unique_ptr<KtoSocketDevice> create() const;

private:
    void* handle_;
    using GetProviders = std::vector<std::shared_ptr<Provider>> (*)();
    GetProviders getProviders_;
};

// Host-side initialisation: Init with a device configuration naming the
// address, then InitSetting with the settings.
bool InitDevice(KtoSocketDevice& device, unsigned int dataId, const std::string& address,
                const Json::Value& settings);

// Settings that select an evaluation mode without any loading step.
Json::Value SettingsWithMode(const std::string& mode);

}  // namespace testsupport
