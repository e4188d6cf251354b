#include "device_address.h"

#include <stdexcept>
#include <tuple>

#include "frame.h"

namespace bacnet {

namespace {

constexpr std::size_t kMaxMacOctets = 7;

int hexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

NetworkAddress parseRemote(const std::string& whole, const std::string& text)
{
    const auto fail = [&](const std::string& why) {
        throw std::invalid_argument("address \"" + whole + "\": " + why);
    };
    const auto colon = text.find(':');
    if (colon == std::string::npos) fail("after the '/' comes NET:MAC");
    const std::string net = text.substr(0, colon);
    const std::string mac = text.substr(colon + 1);
    if (net.empty() || net.size() > 5 || net.find_first_not_of("0123456789") != std::string::npos)
        fail("network number \"" + net + "\" is not a number");
    const unsigned long network = std::stoul(net);
    if (network == 0 || network >= kGlobalNetwork)
        fail("network number " + net + " is outside 1..65534");
    if (mac.empty() || mac.size() % 2 != 0 || mac.size() > 2 * kMaxMacOctets)
        fail("MAC \"" + mac + "\" is not 1..7 octets of two hex digits each");
    NetworkAddress remote;
    remote.network = static_cast<std::uint16_t>(network);
    for (std::size_t at = 0; at < mac.size(); at += 2) {
        const int high = hexDigit(mac[at]);
        const int low = hexDigit(mac[at + 1]);
        if (high < 0 || low < 0) fail("MAC \"" + mac + "\" is not hex");
        remote.mac.push_back(static_cast<std::uint8_t>(high * 16 + low));
    }
    return remote;
}

}  // namespace

std::string DeviceAddress::text() const
{
    if (!remote) return ip.text();
    return ip.text() + "/" + std::to_string(remote->network) + ":" + macText(remote->mac);
}

bool operator<(const DeviceAddress& a, const DeviceAddress& b)
{
    const auto key = [](const DeviceAddress& d) {
        return std::make_tuple(d.ip.address, d.ip.port, d.remote.has_value(),
                               d.remote ? d.remote->network : 0, d.remote ? d.remote->mac : Bytes());
    };
    return key(a) < key(b);
}

DeviceAddress parseDeviceAddress(const std::string& text)
{
    const auto slash = text.find('/');
    if (slash == std::string::npos) return DeviceAddress(parseEndpoint(text));
    return DeviceAddress(parseEndpoint(text.substr(0, slash)),
                         parseRemote(text, text.substr(slash + 1)));
}

std::optional<DeviceAddress> senderAddress(const std::uint8_t* data, std::size_t size,
                                           const Endpoint& sender)
{
    const Frame frame = unwrapFrame(data, size);
    if (frame.status == Frame::Status::Malformed) return std::nullopt;
    const Endpoint ip = frame.origin.value_or(sender);
    if (frame.source) return DeviceAddress(ip, *frame.source);
    return DeviceAddress(ip);
}

}  // namespace bacnet
