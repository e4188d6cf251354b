/*
 * Loads a plug-in and keeps its first provider, from which create makes devices. Every step that
 * fails throws, so a constructed object has a usable provider_.
 */
#include "plugin_library.h"

#include <stdexcept>

#include <dlfcn.h>
#include <sys/stat.h>

namespace ktohost {

PluginLibrary::PluginLibrary(const std::string& path)
{
    // The loader would wait on a FIFO and read a device through.
    struct stat status {};
    // A failing stat is not an error here; dlopen then reports the path in its own words.
    if (::stat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode))
        throw std::runtime_error("cannot be loaded: it is not a regular file");
    // RTLD_NOW makes unresolved symbols fail here rather than at a later call into the plug-in.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) throw std::runtime_error(std::string("cannot be loaded: ") + dlerror());
    using GetProviders = std::vector<std::shared_ptr<Provider>> (*)();
    auto getProviders = reinterpret_cast<GetProviders>(dlsym(handle, "get_providers"));
    if (!getProviders) throw std::runtime_error("exports no get_providers");
    providers_ = getProviders();
    if (providers_.empty()) throw std::runtime_error("get_providers returned no provider");
    // The raw pointer is valid because providers_ shares ownership of the same object.
    provider_ = dynamic_cast<const KtoSocketDeviceProvider*>(providers_.front().get());
    if (!provider_) throw std::runtime_error("the provider is not a KtoSocketDeviceProvider");
}

std::unique_ptr<KtoSocketDevice> PluginLibrary::create() const
{
    std::unique_ptr<KtoSocketDevice> device(provider_->create());
    if (!device) throw std::runtime_error("the provider created no device");
    return device;
}

}  // namespace ktohost
