/*
 * Relays BACnet broadcasts between the configured local devices, peer BBMDs and registered foreign
 * devices. A DatagramLoop hands each datagram to handle(), which answers table requests itself and
 * passes messages to be relayed to distribute(); the loop also calls dropExpired() to thin out the
 * table of foreign devices. That table, foreign_, can be read from outside through
 * foreignDevices(), so mutex_ guards it. The lock is released before anything is sent or written
 * to the journal.
 */
#include "bbmd.h"

#include <algorithm>

#include "frame.h"

namespace bacnet {

namespace {

using Clock = std::chrono::steady_clock;

// Names the message for the journal and has no effect on forwarding. The first byte holds the PDU
// type in its upper half and the second the service, hence the minimum of two. Anything else, also
// what cannot be decoded, is called NPDU.
std::string serviceOf(const std::uint8_t* npdu, std::size_t size)
{
    const Npdu decoded = decodeNpdu(npdu, size);
    if (decoded.status == Npdu::Status::Apdu && decoded.payloadSize >= 2 &&
        decoded.payload[0] == (static_cast<std::uint8_t>(PduType::UnconfirmedRequest) << 4)) {
        if (decoded.payload[1] == kServiceWhoIs) return "Who-Is";
        if (decoded.payload[1] == kServiceIAm) return "I-Am";
    }
    return "NPDU";
}

}  // namespace

// The socket reads the address from options_, since the parameter has been moved from by then;
// options_ must therefore be declared before socket_ in the class.
Bbmd::Bbmd(Options options) : options_(std::move(options)), socket_(options_.address)
{
    // Created last, because its callbacks use the other members.
    loop_ = std::make_unique<DatagramLoop>(
        std::vector<UdpSocket*>{&socket_},
        [this](std::size_t, const Datagram& datagram) { handle(datagram); },
        [this] { dropExpired(); }, std::chrono::milliseconds(200));
}

// The loop goes first, while the socket, table and mutex used by its callbacks still exist.
Bbmd::~Bbmd()
{
    loop_.reset();
}

// The time left includes the grace period, so just after registration it can exceed the time to
// live. It is cut to whole seconds and clamped to the 16 bits of its field; an entry that has
// expired but is not yet dropped shows 0.
std::vector<FdtEntry> Bbmd::foreignDevices() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<FdtEntry> table;
    const auto now = Clock::now();
    for (const Foreign& entry : foreign_) {
        const auto left = std::chrono::duration_cast<std::chrono::seconds>(entry.expires - now);
        table.push_back({entry.address, entry.timeToLive,
                         static_cast<std::uint16_t>(std::clamp<long long>(left.count(), 0, 0xFFFF))});
    }
    return table;
}

// The journal is optional. Callers do not hold mutex_ here, so a journal function may itself call
// foreignDevices().
void Bbmd::tell(const std::string& line) const
{
    if (options_.journal) options_.journal("BBMD " + socket_.local().text() + ": " + line);
}

bool Bbmd::isDevice(const Endpoint& sender) const
{
    return std::find(options_.devices.begin(), options_.devices.end(), sender) !=
           options_.devices.end();
}

// Expiry is not tested here: an entry counts until dropExpired() removes it.
bool Bbmd::isForeign(const Endpoint& sender) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return std::any_of(foreign_.begin(), foreign_.end(),
                       [&](const Foreign& entry) { return entry.address == sender; });
}

void Bbmd::dropExpired()
{
    std::lock_guard<std::mutex> lock(mutex_);
    const auto now = Clock::now();
    foreign_.erase(std::remove_if(foreign_.begin(), foreign_.end(),
                                  [now](const Foreign& entry) { return entry.expires <= now; }),
                   foreign_.end());
}

void Bbmd::registerForeign(const Datagram& datagram, std::uint16_t timeToLive)
{
    if (!options_.acceptForeignDevices) {
        socket_.sendTo(encodeBvlcResult(bvlc::kRegisterForeignDeviceNak), datagram.sender);
        tell("refused foreign device " + datagram.sender.text());
        return;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // A time to live of 60 keeps the entry for 60 s plus kGracePeriod, so a renewal that comes
        // slightly late still finds it.
        const auto expires = Clock::now() + std::chrono::seconds(timeToLive) + kGracePeriod;
        auto it = std::find_if(foreign_.begin(), foreign_.end(),
                               [&](const Foreign& entry) { return entry.address == datagram.sender; });
        // A renewal overwrites the old entry, so an address is in the table once and distribute()
        // does not send it a second copy on that account.
        if (it == foreign_.end())
            foreign_.push_back({datagram.sender, timeToLive, expires});
        else
            *it = {datagram.sender, timeToLive, expires};
    }
    socket_.sendTo(encodeBvlcResult(bvlc::kSuccessful), datagram.sender);
    tell("registered foreign device " + datagram.sender.text() + " for " +
         std::to_string(timeToLive) + " s");
}

// Wraps the NPDU once, with the origin inside, so receivers learn who sent it although the
// datagram comes from the BBMD. Foreign devices are always among the targets; the two flags choose
// the rest.
void Bbmd::distribute(const Endpoint& origin, const std::uint8_t* npdu, std::size_t size,
                      bool toDevices, bool toPeers, const Endpoint& except)
{
    const Bytes forwarded = encodeForwardedNpdu(origin, npdu, size);
    std::vector<Endpoint> targets;
    if (toDevices) targets = options_.devices;
    if (toPeers) targets.insert(targets.end(), options_.peers.begin(), options_.peers.end());
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (const Foreign& entry : foreign_) targets.push_back(entry.address);
    }
    std::size_t sent = 0;
    for (const Endpoint& to : targets) {
        // The origin already has its message, and a copy to the BBMD's own address would come back
        // to it as input.
        if (to == except || to == socket_.local()) continue;
        socket_.sendTo(forwarded, to);
        ++sent;
    }
    tell("forwarded " + serviceOf(npdu, size) + " of " + origin.text() + " to " +
         std::to_string(sent) + " address(es)");
}

void Bbmd::handle(const Datagram& datagram)
{
    std::string problem;
    const auto message = decodeBvlc(datagram.bytes.data(), datagram.bytes.size(), problem);
    if (!message) return;
    const Endpoint& sender = datagram.sender;
    switch (message->function) {
    case bvlc::kRegisterForeignDevice:
        // A registration that cannot be decoded gets no answer.
        if (const auto timeToLive = decodeRegisterForeignDevice(*message))
            registerForeign(datagram, *timeToLive);
        return;
    case bvlc::kDeleteFdtEntry: {
        const auto entry = decodeDeleteFdtEntry(*message);
        if (!entry) return;
        bool found = false;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            const auto before = foreign_.size();
            foreign_.erase(std::remove_if(foreign_.begin(), foreign_.end(),
                                          [&](const Foreign& f) { return f.address == *entry; }),
                           foreign_.end());
            found = foreign_.size() != before;
        }
        socket_.sendTo(encodeBvlcResult(found ? bvlc::kSuccessful : bvlc::kDeleteFdtEntryNak), sender);
        tell((found ? "deleted foreign device " : "no foreign device to delete: ") + entry->text());
        return;
    }
    case bvlc::kReadBdt: {
        // The BBMD's own address leads the table, followed by its peers.
        std::vector<BdtEntry> table{{socket_.local()}};
        for (const Endpoint& peer : options_.peers) table.push_back({peer});
        socket_.sendTo(encodeReadBdtAck(table), sender);
        return;
    }
    case bvlc::kReadFdt:
        // foreignDevices() takes mutex_ itself, so it must not be held here.
        socket_.sendTo(encodeReadFdtAck(foreignDevices()), sender);
        return;
    case bvlc::kDistributeBroadcastToNetwork:
        if (!isForeign(sender)) {
            socket_.sendTo(encodeBvlcResult(bvlc::kDistributeBroadcastNak), sender);
            return;
        }
        // Goes to the devices, the peers and the other foreign devices; the sender is left out.
        distribute(sender, message->body, message->bodySize, true, true, sender);
        return;
    case bvlc::kForwardedNpdu:
        // From a peer BBMD: onto this network and to the foreign devices.
        if (std::find(options_.peers.begin(), options_.peers.end(), sender) == options_.peers.end())
            return;
        // Not passed on to the peers: the BBMD that sent it addresses its own peers, and relaying
        // it again could produce duplicates or send it round in circles.
        distribute(*message->origin, message->body, message->bodySize, true, false, *message->origin);
        return;
    case bvlc::kOriginalBroadcastNpdu:
    case bvlc::kOriginalUnicastNpdu:
        // Heard on this network: what its devices broadcast, or send to
        // the BBMD in answer to what it forwarded to them.
        if (!isDevice(sender)) return;
        // toDevices is false because the message was heard on the devices' own network; the peers
        // and foreign devices are the ones still without it.
        distribute(sender, message->body, message->bodySize, false, true, sender);
        return;
    default:
        return;
    }
}

}  // namespace bacnet
