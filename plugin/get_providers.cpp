#include <memory>
#include <vector>

#include "driver/hzqr_tvkprobe3.h"
#include "hzqr_tvkprobe3Provider.h"

KtoSocketDevice* hzqr_tvkprobe3Provider::create() const
{
    return new hzqr_tvkprobe3();
}

// The library's entry point: a new provider on every call, owned by the caller.
extern "C" __attribute__((visibility("default"))) std::vector<std::shared_ptr<Provider>>
get_providers()
{
    std::vector<std::shared_ptr<Provider>> providers;
    providers.push_back(std::make_shared<hzqr_tvkprobe3Provider>());
    return providers;
}
