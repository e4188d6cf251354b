/*
 * Opens a plug-in shared library and turns its exported function into providers and devices for
 * tests. The constructor looks the function up once, providers() calls it again on each use, and
 * create() builds a device from the first provider. A test then passes that device to InitDevice,
 * with SettingsWithMode supplying minimal settings.
 */
#include "PluginLibrary.h"

#include <stdexcept>

#include <dlfcn.h>

namespace testsupport {

PluginLibrary::PluginLibrary(const std::string& path)
    : handle_(dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL))
{
    // RTLD_NOW makes unresolved symbols fail here instead of at a later call.
    if (!handle_) throw std::runtime_error(std::string("dlopen: ") + dlerror());
    getProviders_ = reinterpret_cast<GetProviders>(dlsym(handle_, "get_providers"));
    if (!getProviders_) throw std::runtime_error("get_providers not exported");
}

// The library stays mapped: devices and thread-local state created from it
// may outlive this object, as they do in a host.
PluginLibrary::~PluginLibrary() = default;

std::vector<std::shared_ptr<Provider>> PluginLibrary::providers() const
{
    return getProviders_();
}

std::unique_ptr<KtoSocketDevice> PluginLibrary::create() const
{
    auto all = providers();
    // at(0) throws on an empty list, and the local vector keeps the provider alive during
    // create().
    auto* provider = dynamic_cast<KtoSocketDeviceProvider*>(all.at(0).get());
    if (!provider) throw std::runtime_error("provider is not a KtoSocketDeviceProvider");
    return std::unique_ptr<KtoSocketDevice>(provider->create());
}

bool InitDevice(KtoSocketDevice& device, unsigned int dataId, const std::string& address,
                const Json::Value& settings)
{
    Json::Value config(Json::objectValue);
    config["address"] = address;
    device.Init(std::weak_ptr<KtoController>(), dataId, config);
    return device.InitSetting(settings);
}

Json::Value SettingsWithMode(const std::string& mode)
{
    Json::Value settings(Json::objectValue);
    settings["appSetting"]["b_mode"] = mode;
    return settings;
}

}  // namespace testsupport
