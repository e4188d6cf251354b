#include "bacnet_ip_config.h"

#include <stdexcept>

#include "bacnet/device_address.h"
#include "bacnet/udp_bacnet_transport.h"

namespace hostsim {

using bacnet::UdpBacnetTransport;

std::shared_ptr<bacnet::Transport> transportFromConfig(const Json::Value& config)
{
    if (!config.isObject() || !config["transport"].isString() ||
        config["transport"].asString() != "bacnet/ip")
        return nullptr;

    const Json::Value& address = config["address"];
    if (!address.isString())
        throw std::invalid_argument("bacnet/ip device needs \"address\" as \"HOST:PORT\" or \"HOST:PORT/NET:MAC\"");
    const bacnet::DeviceAddress peer = bacnet::parseDeviceAddress(address.asString());

    auto timeout = UdpBacnetTransport::kDefaultApduTimeout;
    if (config.isMember("apduTimeoutMs")) {
        const Json::Value& value = config["apduTimeoutMs"];
        if (!value.isInt64() || value.asInt64() <= 0 || value.asInt64() > 600000)
            throw std::invalid_argument(
                "bacnet/ip \"apduTimeoutMs\" must be an integer in 1..600000");
        timeout = std::chrono::milliseconds(value.asInt64());
    }
    std::optional<bacnet::Endpoint> local;
    if (config.isMember("localAddress")) {
        const Json::Value& value = config["localAddress"];
        if (!value.isString())
            throw std::invalid_argument("bacnet/ip \"localAddress\" must be \"HOST:PORT\"");
        local = bacnet::parseEndpoint(value.asString());
    }
    return std::make_shared<UdpBacnetTransport>(peer, timeout, local);
}

}  // namespace hostsim
