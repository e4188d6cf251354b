#include "router.h"

#include <algorithm>
#include <stdexcept>

#include "bvlc.h"
#include "frame.h"
#include "server_codec.h"

namespace bacnet {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::uint8_t kNotDirectlyConnected = 1;

bool isWhoIs(const Npdu& npdu)
{
    return npdu.payloadSize >= 2 &&
           npdu.payload[0] == (static_cast<std::uint8_t>(PduType::UnconfirmedRequest) << 4) &&
           npdu.payload[1] == kServiceWhoIs;
}

bool isConfirmedRequest(const Npdu& npdu)
{
    return static_cast<PduType>(npdu.payload[0] >> 4) == PduType::ConfirmedRequest;
}

// Answers to a confirmed request carry its invoke id in their second octet.
bool isAnswer(PduType type)
{
    return type == PduType::SimpleAck || type == PduType::ComplexAck ||
           type == PduType::SegmentAck || type == PduType::Error || type == PduType::Reject ||
           type == PduType::Abort;
}

std::string requestText(const Bytes& datagram)
{
    const IncomingRequest request = decodeRequest(datagram.data(), datagram.size());
    if (request.status != IncomingRequest::Status::ReadProperty) return "confirmed request";
    return "ReadProperty " + std::to_string(request.read.object.type) + ":" +
           std::to_string(request.read.object.instance) + " property " +
           std::to_string(request.read.property);
}

}  // namespace

Router::Router(Options options)
    : options_(std::move(options)), outer_(options_.address), inner_(Endpoint{0x7F000001, 0})
{
    if (options_.network == 0 || options_.network == kGlobalNetwork)
        throw std::invalid_argument("network number outside 1..65534");
    if (options_.devices.size() > 255) throw std::invalid_argument("more than 255 devices on a network");
    std::vector<UdpSocket*> sockets{&outer_, &inner_};
    if (options_.broadcast) {
        broadcast_ = std::make_unique<UdpSocket>(*options_.broadcast);
        sockets.push_back(broadcast_.get());
    }
    loop_ = std::make_unique<DatagramLoop>(
        sockets,
        [this](std::size_t socket, const Datagram& datagram) {
            if (socket == 1)
                fromDevice(datagram);
            else
                fromNetwork(datagram);
        },
        nullptr, std::chrono::milliseconds(500));
}

Router::~Router()
{
    loop_.reset();
}

void Router::tell(const std::string& line) const
{
    if (options_.journal)
        options_.journal("router " + outer_.local().text() + " to network " +
                         std::to_string(options_.network) + ": " + line);
}

void Router::sendNetworkMessage(const Endpoint& to, std::uint8_t type, const Bytes& octets)
{
    Bytes payload{type};
    payload.insert(payload.end(), octets.begin(), octets.end());
    outer_.sendTo(wrapNpdu(bvlc::kOriginalUnicastNpdu, NpduHeader{}, payload.data(), payload.size(), true),
                  to);
}

void Router::networkMessage(const Endpoint& asker, std::uint8_t type, const std::uint8_t* octets,
                            std::size_t size)
{
    if (type != network_message::kWhoIsRouterToNetwork) return;
    const Bytes network{static_cast<std::uint8_t>(options_.network >> 8),
                        static_cast<std::uint8_t>(options_.network)};
    if (size >= 2 && (octets[0] != network[0] || octets[1] != network[1])) return;
    sendNetworkMessage(asker, network_message::kIAmRouterToNetwork, network);
    tell("Who-Is-Router-To-Network from " + asker.text() + " answered");
}

void Router::fromNetwork(const Datagram& datagram)
{
    std::string problem;
    const auto message = decodeBvlc(datagram.bytes.data(), datagram.bytes.size(), problem);
    if (!message || (message->function != bvlc::kOriginalUnicastNpdu &&
                     message->function != bvlc::kOriginalBroadcastNpdu &&
                     message->function != bvlc::kForwardedNpdu))
        return;
    const Endpoint asker = message->origin.value_or(datagram.sender);
    const Npdu npdu = decodeNpdu(message->body, message->bodySize);
    if (npdu.status == Npdu::Status::Malformed) return;
    if (npdu.status == Npdu::Status::NetworkMessage)
        return networkMessage(asker, npdu.messageType, npdu.payload, npdu.payloadSize);

    const auto& destination = npdu.header.destination;
    if (isWhoIs(npdu)) {
        if (destination && destination->network != kGlobalNetwork &&
            destination->network != options_.network)
            return;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            const auto now = Clock::now();
            askers_.erase(std::remove_if(askers_.begin(), askers_.end(),
                                         [&](const Asker& a) {
                                             return a.address == asker || now - a.at > kAskersKept;
                                         }),
                          askers_.end());
            askers_.push_back({asker, now});
        }
        const Bytes apdu(npdu.payload, npdu.payload + npdu.payloadSize);
        const Bytes forwarded = wrapApdu(apdu, false);
        for (const Endpoint& device : options_.devices) inner_.sendTo(forwarded, device);
        tell("Who-Is from " + asker.text() + " to " + std::to_string(options_.devices.size()) +
             " device(s)");
        return;
    }
    // A request to the router itself: it is no device.
    if (!destination) return;
    if (destination->network != options_.network) {
        sendNetworkMessage(asker, network_message::kRejectMessageToNetwork,
                           {kNotDirectlyConnected, static_cast<std::uint8_t>(destination->network >> 8),
                            static_cast<std::uint8_t>(destination->network)});
        tell("rejected a request for network " + std::to_string(destination->network));
        return;
    }
    if (destination->mac.size() != 1 || destination->mac[0] == 0 ||
        destination->mac[0] > options_.devices.size())
        return;
    const std::uint8_t mac = destination->mac[0];
    Bytes apdu(npdu.payload, npdu.payload + npdu.payloadSize);
    if (isConfirmedRequest(npdu)) {
        if (apdu.size() < 3) return;
        std::lock_guard<std::mutex> lock(mutex_);
        const std::uint8_t sentId = nextInvokeId_++;
        pending_[sentId] = {true, asker, apdu[2], mac};
        apdu[2] = sentId;
    }
    const Bytes forwarded = wrapApdu(apdu, npdu.header.expectingReply);
    inner_.sendTo(forwarded, options_.devices[mac - 1]);
    tell("DNET " + std::to_string(destination->network) + " DADR " + macText(destination->mac) +
         ": " + (isConfirmedRequest(npdu) ? requestText(forwarded) : std::string("request")) +
         " from " + asker.text());
}

void Router::fromDevice(const Datagram& datagram)
{
    const auto device = std::find(options_.devices.begin(), options_.devices.end(), datagram.sender);
    if (device == options_.devices.end()) return;
    const Frame frame = unwrapFrame(datagram.bytes.data(), datagram.bytes.size());
    if (frame.status != Frame::Status::Apdu) return;
    NpduHeader header;
    header.source = NetworkAddress{
        options_.network, {static_cast<std::uint8_t>(device - options_.devices.begin() + 1)}};
    Bytes apdu(frame.apdu, frame.apdu + frame.apduSize);
    const auto type = static_cast<PduType>(apdu[0] >> 4);
    std::vector<Endpoint> to;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (isAnswer(type)) {
            if (apdu.size() < 2) return;
            Pending& pending = pending_[apdu[1]];
            if (!pending.used || pending.mac != header.source->mac[0]) return;
            apdu[1] = pending.invokeId;
            to.push_back(pending.asker);
            pending.used = false;
        } else {
            const auto now = Clock::now();
            for (const Asker& asker : askers_)
                if (now - asker.at <= kAskersKept) to.push_back(asker.address);
        }
    }
    const Bytes answer = wrapNpdu(bvlc::kOriginalUnicastNpdu, header, apdu.data(), apdu.size());
    for (const Endpoint& asker : to) outer_.sendTo(answer, asker);
}

}  // namespace bacnet
