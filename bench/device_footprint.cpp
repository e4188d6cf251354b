// Measures what each device of a plug-in costs the process that hosts it:
// loads the plug-in as the host does, creates and initialises N devices in
// evaluation mode 0 without a peer address (no network is touched), lets
// their sampling threads run, and prints one line of key=value figures.
//
// Usage: device_footprint PLUGIN N

#include <chrono>
#include <cstdio>
#include <exception>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <dlfcn.h>
#include <json/value.h>

#include "ProcessMemory.h"
#include "host/KtoSocketDevice.h"
#include "host/Provider.h"

namespace {

using GetProviders = std::vector<std::shared_ptr<Provider>> (*)();
using Devices = std::vector<std::unique_ptr<KtoSocketDevice>>;

// Long enough for every sampling thread to start and finish its first pass.
constexpr std::chrono::milliseconds kSettle{500};

std::shared_ptr<Provider> LoadProvider(const char* path)
{
    void* handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (!handle) throw std::runtime_error(std::string("dlopen: ") + dlerror());
    auto getProviders = reinterpret_cast<GetProviders>(dlsym(handle, "get_providers"));
    if (!getProviders) throw std::runtime_error("get_providers not exported");
    auto providers = getProviders();
    if (providers.empty()) throw std::runtime_error("get_providers returned no provider");
    return providers.front();
}

// Adds devices until there are count; on failure the devices made so far
// stay in devices.
void CreateDevices(const KtoSocketDeviceProvider& provider, std::size_t count, Devices& devices)
{
    Json::Value settings(Json::objectValue);
    settings["appSetting"]["b_mode"] = "0";
    while (devices.size() < count) {
        std::unique_ptr<KtoSocketDevice> device(provider.create());
        const auto dataId = static_cast<unsigned int>(devices.size() + 1);
        device->Init(std::weak_ptr<KtoController>(), dataId, Json::Value(Json::objectValue));
        if (!device->InitSetting(settings)) throw std::runtime_error("InitSetting failed");
        devices.push_back(std::move(device));
    }
}

long long Growth(std::size_t after, std::size_t before)
{
    return static_cast<long long>(after) - static_cast<long long>(before);
}

void Report(std::size_t count, const ProcessMemory& before, const ProcessMemory& after)
{
    std::printf("devices=%zu threads=%zu rss_kib=%zu vm_kib=%zu", count, after.threads,
                after.residentKiB, after.virtualKiB);
    if (count > 0) {
        const double n = static_cast<double>(count);
        std::printf(" rss_bytes_per_device=%.0f heap_bytes_per_device=%.0f vm_kib_per_device=%.0f",
                    1024.0 * Growth(after.residentKiB, before.residentKiB) / n,
                    Growth(after.heapBytes, before.heapBytes) / n,
                    Growth(after.virtualKiB, before.virtualKiB) / n);
    }
    std::printf("\n");
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s PLUGIN N\n", argv[0]);
        return 2;
    }
    Devices devices;
    try {
        const std::size_t count = std::stoul(argv[2]);
        const auto provider = LoadProvider(argv[1]);
        const auto* socketProvider = dynamic_cast<const KtoSocketDeviceProvider*>(provider.get());
        if (!socketProvider) throw std::runtime_error("provider is not a KtoSocketDeviceProvider");

        // One device made and destroyed first, so that one-time costs (lazy
        // binding, static tables, the first thread) are not counted per device.
        CreateDevices(*socketProvider, 1, devices);
        devices.clear();

        const ProcessMemory before = ProcessMemory::Current();
        CreateDevices(*socketProvider, count, devices);
        std::this_thread::sleep_for(kSettle);
        Report(count, before, ProcessMemory::Current());
    } catch (const std::exception& error) {
        std::fprintf(stderr, "device_footprint: %s after %zu devices\n", error.what(), devices.size());
        return 1;
    }
    return 0;
}
