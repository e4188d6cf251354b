#pragma once

#include <memory>
#include <string>
#include <vector>

#include "host/KtoSocketDevice.h"
#include "host/Provider.h"

namespace ktohost {

// A device plug-in loaded as the host loads it: dlopen, get_providers, the
// first provider as a KtoSocketDeviceProvider. The library stays mapped for
// the life of the process, as the host keeps it.
class PluginLibrary {
public:
    // Throws std::runtime_error saying what is missing (the path is left to
    // the caller).
    explicit PluginLibrary(const std::string& path);

    // A new device; the caller owns it.
    std::unique_ptr<KtoSocketDevice> create() const;

private:
    std::vector<std::shared_ptr<Provider>> providers_;
    const KtoSocketDeviceProvider* provider_ = nullptr;
};

}  // namespace ktohost
