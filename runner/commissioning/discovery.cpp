/*
 * Finds BACnet/IP devices by sending Who-Is and collecting the I-Am answers, and has them checked
 * while others are still being heard. collectDevices is the one loop that sends, listens and
 * recognises repeats; it runs on the caller's thread, and findDevices uses it alone. discover adds
 * a BoundedPool, whose workers run checkDevice on sockets of their own. Devices wait in a deque
 * that only grows, so a reference given to a worker holds until the pool has finished; only then
 * are they moved out and sorted. The item list and the silent addresses are shared between
 * threads, each under its own mutex.
 */
#include "discovery.h"

#include <algorithm>
#include <cerrno>
#include <deque>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <system_error>

#include "bacnet/client_codec.h"
#include "bacnet/frame.h"
#include "bacnet/foreign_device.h"
#include "bacnet/interface_broadcast.h"
#include "bacnet/protocol.h"
#include "bacnet/udp_socket.h"
#include "base/utf8_text.h"
#include "bounded_work.h"
#include "device_check.h"
#include "discovery_progress.h"
#include "driver/PointTable.h"
#include "who_is_plan.h"

namespace ktohost {

namespace {

using bacnet::Endpoint;
using bacnet::UdpSocket;
using Clock = std::chrono::steady_clock;

// How long the asking socket is waited on before the broadcast listeners
// are looked at.
constexpr std::chrono::milliseconds kListenerSlice{10};

// At about 1 KiB for each waiting I-Am, 4 MiB has room for some 4096 of them.
constexpr int kIAmReceiveBuffer = 4 * 1024 * 1024;

// Cut to whole milliseconds and never negative, so the result can be used as a wait: a deadline
// already passed, or 0.9 ms away, gives 0.
std::chrono::milliseconds leftUntil(Clock::time_point deadline)
{
    return std::max(std::chrono::milliseconds(0),
                    std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()));
}

// Sends one request to the BBMD, to each broadcast address and to each peer, all from the same
// socket, so that unicast answers come back to one port. The first send that fails throws and the
// remaining destinations are not tried.
void sendWhoIs(UdpSocket& socket, const DiscoveryOptions& options, const bacnet::WhoIs& request)
{
    auto send = [&](const bacnet::Bytes& frame, const Endpoint& to) {
        if (!socket.sendTo(frame, to))
            throw std::system_error(errno, std::generic_category(), "Who-Is to " + to.text());
    };
    if (options.foreign) send(bacnet::encodeDistributedWhoIs(request), options.foreign->bbmd);
    if (!options.broadcastTo.empty()) {
        // The system refuses broadcast destinations on a socket that has not been allowed them.
        socket.allowBroadcast();
        const bacnet::Bytes frame = bacnet::encodeWhoIs(request, true);
        for (const Endpoint& to : options.broadcastTo) send(frame, to);
    }
    const bacnet::Bytes frame = bacnet::encodeWhoIs(request, false);
    for (const Endpoint& to : options.peers) send(frame, to);
}

// How a datagram from sender came: straight from the device (or its
// router), or forwarded by a BBMD.
std::string pathOf(const bacnet::Datagram& datagram)
{
    const bacnet::Frame frame = bacnet::unwrapFrame(datagram.bytes.data(), datagram.bytes.size());
    return frame.origin ? "forwarded by BBMD " + datagram.sender.text() : "direct";
}

// The address of an endpoint without its port.
std::string addressText(const Endpoint& at)
{
    const std::string text = at.text();
    return text.substr(0, text.rfind(':'));
}

// The address breaks ties between devices with the same instance, so the order does not depend on
// which I-Am came first.
void sortDevices(std::vector<FoundDevice>& found)
{
    std::sort(found.begin(), found.end(), [](const FoundDevice& a, const FoundDevice& b) {
        if (a.iAm.deviceInstance != b.iAm.deviceInstance)
            return a.iAm.deviceInstance < b.iAm.deviceInstance;
        return a.address < b.address;
    });
}

// Adds the devices heard to heard, in the order heard, each told to found
// as it comes; a deque, so that what found was told stays where it is.
void collectDevices(const DiscoveryOptions& options, DiscoveryProgress& progress,
                    std::deque<FoundDevice>& heard,
                    const std::function<void(FoundDevice&)>& found = {})
{
    UdpSocket socket(options.bind);
    // A site's I-Ams come in a burst: they wait in the socket's queue
    // (about 1 KiB each) instead of being dropped.
    socket.setReceiveBuffer(kIAmReceiveBuffer);
    // Devices may broadcast their I-Am instead of answering the asker: listen
    // where the Who-Is was broadcast too, where that address and port are
    // free (a simulator on the same machine may hold them).
    std::vector<std::unique_ptr<UdpSocket>> listeners;
    for (const Endpoint& to : options.broadcastTo) {
        try {
            listeners.push_back(std::make_unique<UdpSocket>(to));
        } catch (const std::system_error&) {
        }
    }
    const std::vector<bacnet::WhoIs> plan = whoIsPlan(options.range);
    std::size_t sent = 0;
    auto nextWhoIs = Clock::now();
    auto deadline = nextWhoIs + options.timeout;
    bool settled = false;
    // Sends the Who-Is that are due; collecting ends options.timeout after
    // the last one (or settle after the first I-Am).
    auto sendDue = [&] {
        // The schedule moves on from the planned time, not from now, so a round that comes late
        // sends what is overdue at once instead of stretching the plan.
        while (sent < plan.size() && Clock::now() >= nextWhoIs) {
            sendWhoIs(socket, options, plan[sent++]);
            nextWhoIs += kWhoIsPace;
            // Each send gives the answers a full timeout again. Once settle has fixed the end,
            // later sends must not push it back.
            if (!settled) deadline = Clock::now() + options.timeout;
        }
    };
    const auto stopped = [&] { return options.stopRequested && options.stopRequested(); };
    std::unique_ptr<bacnet::ForeignDevice> registration;
    // Registered before the first Who-Is, which the BBMD is to distribute. Time spent registering
    // does not shorten collecting, because the first sendDue sets the deadline anew.
    if (options.foreign)
        registration = std::make_unique<bacnet::ForeignDevice>(
            socket, options.foreign->bbmd, options.foreign->timeToLive, options.stopRequested);
    // Gives the next datagram from any socket, or nothing when collecting is over. Each round
    // renews the registration, sends what is due and reports progress before it waits, and the
    // wait is at most kListenerSlice, so none of these is held up by a quiet network.
    auto next = [&]() -> std::optional<bacnet::Datagram> {
        while (!stopped()) {
            if (registration) registration->renewIfDue();
            sendDue();
            progress.collecting(heard.size(), deadline);
            auto left = leftUntil(deadline);
            // While Who-Is are still to be sent, the wait must not run past the next one.
            if (sent < plan.size()) left = std::min(left, leftUntil(nextWhoIs));
            if (auto datagram = socket.receive(std::min(left, kListenerSlice))) return datagram;
            for (auto& listener : listeners)
                if (auto datagram = listener->receive(std::chrono::milliseconds(0))) return datagram;
            // The deadline counts only once the whole plan is out, so a settle time that passes
            // between two chunks does not drop the remaining Who-Is.
            if (sent == plan.size() && leftUntil(deadline).count() == 0) return std::nullopt;
        }
        return std::nullopt;
    };
    while (auto datagram = next()) {
        const auto iAm = bacnet::decodeIAm(datagram->bytes.data(), datagram->bytes.size());
        // I-Ams may also arrive that answer someone else's Who-Is, so the range is applied here
        // again.
        if (!iAm || (options.range && !options.range->includes(iAm->deviceInstance))) continue;
        // Devices behind one BBMD or router share the datagram's sender, so they are told apart by
        // the address carried in the frame.
        const auto address =
            bacnet::senderAddress(datagram->bytes.data(), datagram->bytes.size(), datagram->sender);
        if (!address) continue;
        const std::string path = pathOf(*datagram);
        // A repeat has the same instance and the same address. The same instance at another
        // address becomes an entry of its own, which duplicateInstances relies on.
        const auto known = std::find_if(heard.begin(), heard.end(), [&](const FoundDevice& d) {
            return d.iAm.deviceInstance == iAm->deviceInstance && d.address == *address;
        });
        if (known != heard.end()) {
            // A worker may be checking this device right now. That is no conflict, as checkDevice
            // leaves paths, iAm and address unwritten and this loop changes nothing but paths.
            if (std::find(known->paths.begin(), known->paths.end(), path) == known->paths.end())
                known->paths.push_back(path);
            continue;
        }
        // Only the first device sets the settle time, and it can only bring the end forward: with
        // a timeout of 3000 ms, a settle of 500 ms and a first I-Am after 200 ms, collecting ends
        // at about 700 ms.
        if (heard.empty() && options.settle) {
            deadline = std::min(deadline, Clock::now() + *options.settle);
            settled = true;
        }
        FoundDevice& device = heard.emplace_back();
        device.iAm = *iAm;
        device.address = *address;
        device.paths = {path};
        // Told last, when the entry is filled in, because a worker may start on it at once.
        if (found) found(device);
    }
    progress.collected(heard.size());
}

// Takes the deque over, so no pointer into it may be used afterwards. The paths are sorted too, so
// that the report does not depend on the order of arrival.
std::vector<FoundDevice> sorted(std::deque<FoundDevice> heard)
{
    std::vector<FoundDevice> devices(std::make_move_iterator(heard.begin()),
                                     std::make_move_iterator(heard.end()));
    for (FoundDevice& device : devices) std::sort(device.paths.begin(), device.paths.end());
    sortDevices(devices);
    return devices;
}


}  // namespace

bool FoundDevice::hasAllPoints() const
{
    // all_of is true for an empty list, so without the size test a device not yet checked would
    // pass.
    return points.size() == std::size(kPointInstances) &&
           std::all_of(points.begin(), points.end(),
                       [](const PointReport& p) { return p.verdict == PointVerdict::Present; });
}

// Weaker than hasAllPoints: a point whose value was read but whose verdict is not Present still
// counts here.
bool FoundDevice::servesAllPoints() const
{
    return points.size() == std::size(kPointInstances) &&
           std::all_of(points.begin(), points.end(), [](const PointReport& p) { return p.served(); });
}

std::vector<FoundDevice> findDevices(const DiscoveryOptions& options)
{
    DiscoveryProgress progress(options.progress, options.progressAfter, options.progressEvery, 0);
    std::deque<FoundDevice> heard;
    collectDevices(options, progress, heard);
    return sorted(std::move(heard));
}

std::vector<FoundDevice> discover(const DiscoveryOptions& options)
{
    // A concurrency of 0 would leave nobody to check the devices, so it becomes 1.
    const std::size_t workers = std::max(1u, options.concurrency);
    DiscoveryProgress progress(options.progress, options.progressAfter, options.progressEvery,
                               workers);
    // Each worker's socket, made by the worker on its first device.
    std::vector<std::unique_ptr<UdpSocket>> sockets(workers);
    // Outlives the pool: when collecting fails, the checks running end
    // before it goes.
    std::deque<FoundDevice> heard;
    // Devices by the order heard; a deque keeps them where they are while
    // more are heard.
    std::deque<FoundDevice*> byItem;
    // Guards the list only, which grows while workers look items up. The devices themselves need
    // no lock, as each is added to the pool once.
    std::mutex byItemMutex;
    std::set<std::string> silentAddresses;
    std::mutex silentMutex;
    const auto deviceOf = [&](std::size_t item) -> FoundDevice& {
        std::lock_guard<std::mutex> lock(byItemMutex);
        return *byItem[item];
    };
    // Must stay declared after everything its callbacks use: locals are destroyed in reverse
    // order, so the pool goes first when collectDevices throws.
    BoundedPool pool(
        workers,
        [&](std::size_t item, std::size_t worker) {
            FoundDevice& device = deviceOf(item);
            // Only this worker touches its slot, so no lock is needed, and replies to different
            // workers cannot mix on one socket.
            if (!sockets[worker]) sockets[worker] = std::make_unique<UdpSocket>(options.bind);
            const std::string who = "device " + std::to_string(device.iAm.deviceInstance) + " at " +
                                    device.address.text();
            DeviceCheckOptions check;
            check.readTimeout = options.readTimeout;
            check.expectedUnits = options.expectedUnits;
            check.asking = [&progress, worker, who](const std::string& what) {
                progress.waiting(worker, who, what);
            };
            // Two devices at one address that are checked at the same moment may each spend a
            // timeout, since neither has marked it yet.
            check.isSilent = [&](const std::string& address) {
                std::lock_guard<std::mutex> lock(silentMutex);
                return silentAddresses.count(address) > 0;
            };
            check.markSilent = [&](const std::string& address) {
                std::lock_guard<std::mutex> lock(silentMutex);
                silentAddresses.insert(address);
            };
            checkDevice(device, *sockets[worker], check);
            progress.checked(worker);
        },
        [&](std::size_t item) { return deviceOf(item).routerNetwork(); }, options.perRouterNetwork);
    // Checks begin as the I-Ams come: a silent device's timeout runs out
    // while others are still being heard.
    collectDevices(options, progress, heard, [&](FoundDevice& device) {
        std::size_t item = 0;
        {
            // The item must be in the list before the pool hears of it. The lock ends before
            // pool.add, because the pool's callbacks take the same mutex through deviceOf.
            std::lock_guard<std::mutex> lock(byItemMutex);
            item = byItem.size();
            byItem.push_back(&device);
        }
        pool.add(item);
    });
    // Collecting no longer drives the progress, so ticks come from here: every 250 ms by default,
    // or more often when progressEvery is shorter.
    pool.finish([&progress] { progress.tick(); },
                std::min(options.progressEvery, std::chrono::milliseconds(250)));
    return sorted(std::move(heard));
}

std::vector<std::string> duplicateInstances(const std::vector<FoundDevice>& devices)
{
    // Ordered by instance, so the texts come out in that order; the addresses within one keep the
    // order of devices.
    std::map<std::uint32_t, std::vector<const FoundDevice*>> byInstance;
    for (const FoundDevice& device : devices) byInstance[device.iAm.deviceInstance].push_back(&device);
    std::vector<std::string> defects;
    for (const auto& [instance, found] : byInstance) {
        if (found.size() < 2) continue;
        std::string addresses;
        for (const FoundDevice* device : found)
            addresses += (addresses.empty() ? "" : ", ") + device->address.text();
        defects.push_back("device instance " + std::to_string(instance) + " answered from " +
                          std::to_string(found.size()) + " addresses: " + addresses);
    }
    return defects;
}

std::string whoIsRoute(const DiscoveryOptions& options)
{
    // An address with no known interface simply gets no "on" part.
    const auto on = [](const Endpoint& at) {
        const auto name = bacnet::interfaceNameOf(at.address);
        return name ? " on " + *name : std::string();
    };
    // Each part ends in a comma and a space, so the closing "from" fits after any number of them,
    // even none.
    std::string route;
    if (options.foreign) route += "distributed by BBMD " + options.foreign->bbmd.text() + ", ";
    for (const Endpoint& to : options.broadcastTo) route += "broadcast to " + to.text() + on(to) + ", ";
    for (const Endpoint& to : options.peers) route += "unicast to " + to.text() + on(to) + ", ";
    return route + "from " +
           (options.bind.address == 0 ? "any local address" : addressText(options.bind) + on(options.bind));
}

}  // namespace ktohost
