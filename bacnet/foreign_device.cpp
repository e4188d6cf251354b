#include "foreign_device.h"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <system_error>

#include "bound_socket.h"
#include "bvlc.h"

namespace bacnet {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::chrono::milliseconds kStopPoll{10};

std::string waitText(std::chrono::milliseconds wait)
{
    if (wait.count() % 1000 == 0) return std::to_string(wait.count() / 1000) + " s";
    return std::to_string(wait.count()) + " ms";
}

}  // namespace

ForeignDevice::ForeignDevice(UdpSocket& socket, const Endpoint& bbmd,
                             std::chrono::seconds timeToLive,
                             const std::function<bool()>& stopRequested,
                             std::chrono::milliseconds resultWait)
    : socket_(socket), bbmd_(bbmd), timeToLive_(timeToLive)
{
    const std::string named = "BBMD " + bbmd.text();
    if (!socket_.sendTo(encodeRegisterForeignDevice(static_cast<std::uint16_t>(timeToLive.count())),
                        bbmd))
        throw RegistrationError(named + ": Register-Foreign-Device not sent");
    const auto deadline = Clock::now() + resultWait;
    for (;;) {
        if (stopRequested && stopRequested()) throw RegistrationStopped();
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0)
            throw RegistrationError(named + ": no BVLC-Result within " + waitText(resultWait) +
                                    ": not a BBMD, or foreign devices are not accepted");
        const auto datagram = socket_.receive(std::min(left, kStopPoll));
        if (!datagram || !(datagram->sender == bbmd)) continue;
        std::string problem;
        const auto message = decodeBvlc(datagram->bytes.data(), datagram->bytes.size(), problem);
        if (!message) continue;
        const auto result = decodeBvlcResult(*message);
        if (!result) continue;
        if (*result != bvlc::kSuccessful)
            throw RegistrationError(named + " refused registration (" + bvlcResultText(*result) +
                                    ")");
        break;
    }
    registeredAt_ = Clock::now();
}

ForeignDevice::~ForeignDevice()
{
    socket_.sendTo(encodeDeleteFdtEntry(addressSeenBy(socket_, bbmd_)), bbmd_);
}

Clock::time_point ForeignDevice::renewalDue() const
{
    return registeredAt_ + timeToLive_ / 2;
}

void ForeignDevice::renewIfDue()
{
    if (Clock::now() < renewalDue()) return;
    socket_.sendTo(encodeRegisterForeignDevice(static_cast<std::uint16_t>(timeToLive_.count())),
                   bbmd_);
    registeredAt_ = Clock::now();
}

Endpoint addressSeenBy(const UdpSocket& socket, const Endpoint& peer)
{
    Endpoint seen = socket.local();
    if (seen.address != 0) return seen;
    // A connected datagram socket sends nothing; its bound address is the
    // one the kernel would send from.
    try {
        const int probe = boundUdpSocket(Endpoint{0, 0});
        const sockaddr_in to = peer.toSockaddr();
        if (::connect(probe, reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0)
            seen.address = localEndpointOf(probe).address;
        ::close(probe);
    } catch (const std::system_error&) {
    }
    return seen;
}

}  // namespace bacnet
