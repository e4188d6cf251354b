/*
 * Sends one table request to a BBMD, waits for the matching acknowledgement and formats decoded
 * tables as text. The two read functions differ only in the request octet, the name used in errors
 * and the decoder they pass to readTable, which owns the socket and the deadline. Refusal and
 * silence leave as exceptions, so a returned table is a decoded answer even when it is empty.
 */
#include "bbmd_tables.h"

#include <stdexcept>

#include "udp_socket.h"

namespace bacnet {

namespace {

using Clock = std::chrono::steady_clock;

// The answer to a table request: the ack's body, decoded by decodeAck.
template <typename Decode>
auto readTable(const Endpoint& bbmd, std::uint8_t request, const char* name,
               std::chrono::milliseconds wait, Decode decodeAck)
{
    // A loopback BBMD is asked from its own address, other ones from address 0; port 0 leaves the
    // port to the system.
    UdpSocket socket(Endpoint{bbmd.isLoopback() ? bbmd.address : 0, 0});
    const std::string named = std::string(name) + " of BBMD " + bbmd.text();
    if (!socket.sendTo(bvlcMessage(request), bbmd)) throw std::runtime_error(named + ": not sent");
    // Fixed once, so unrelated datagrams use up the same wait instead of restarting it.
    const auto deadline = Clock::now() + wait;
    for (;;) {
        // The cast truncates, so 0.9 ms left counts as 0 and ends the wait.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0)
            throw std::runtime_error(named + ": no answer within " + std::to_string(wait.count()) +
                                     " ms: not a BBMD");
        const auto datagram = socket.receive(left);
        if (!datagram || !(datagram->sender == bbmd)) continue;
        std::string problem;
        const auto message = decodeBvlc(datagram->bytes.data(), datagram->bytes.size(), problem);
        if (!message) continue;
        // Tested before the ack decoder: a BVLC-Result carries no table, so it ends the request
        // whatever its code.
        if (const auto result = decodeBvlcResult(*message))
            throw std::runtime_error(named + ": refused (" + bvlcResultText(*result) + ")");
        // Anything else is passed over and the loop waits on; message.body points into datagram,
        // which must live until here.
        if (auto table = decodeAck(*message)) return *table;
    }
}

std::string entries(std::size_t count)
{
    return std::to_string(count) + (count == 1 ? " entry" : " entries");
}

// Highest octet first: 0xFFFFFF00 gives 255.255.255.0.
std::string dotted(std::uint32_t mask)
{
    return std::to_string(mask >> 24) + "." + std::to_string((mask >> 16) & 0xFF) + "." +
           std::to_string((mask >> 8) & 0xFF) + "." + std::to_string(mask & 0xFF);
}

}  // namespace

std::vector<BdtEntry> readBroadcastDistributionTable(const Endpoint& bbmd,
                                                     std::chrono::milliseconds wait)
{
    return readTable(bbmd, bvlc::kReadBdt, "broadcast-distribution table", wait,
                     [](const Bvlc& message) { return decodeReadBdtAck(message); });
}

std::vector<FdtEntry> readForeignDeviceTable(const Endpoint& bbmd, std::chrono::milliseconds wait)
{
    return readTable(bbmd, bvlc::kReadFdt, "foreign-device table", wait,
                     [](const Bvlc& message) { return decodeReadFdtAck(message); });
}

std::string bdtText(const Endpoint& bbmd, const std::vector<BdtEntry>& table)
{
    std::string text = "broadcast-distribution table of BBMD " + bbmd.text() + ": " +
                       entries(table.size()) + "\n";
    for (const BdtEntry& entry : table)
        text += "  " + entry.address.text() + " mask " + dotted(entry.mask) + "\n";
    return text;
}

std::string fdtText(const Endpoint& bbmd, const std::vector<FdtEntry>& table)
{
    std::string text = "foreign-device table of BBMD " + bbmd.text() + ": " +
                       entries(table.size()) + "\n";
    for (const FdtEntry& entry : table)
        text += "  " + entry.address.text() + " time-to-live " + std::to_string(entry.timeToLive) +
                " s, " + std::to_string(entry.remaining) + " s left\n";
    return text;
}

}  // namespace bacnet
