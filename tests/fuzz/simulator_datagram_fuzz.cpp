// The simulator's handling of one datagram, over loopback as a client meets
// it. The first octet chooses the fault every point shows, the rest is the
// datagram. A probe from a second socket follows it: its answer proves that
// the simulator is still serving and that any answer to the datagram has
// been sent. That answer must be one the client's decoder understands.
#include <chrono>

#include "FuzzSupport.h"
#include "bacnet/bacnet_simulator.h"
#include "bacnet/client_codec.h"
#include "bacnet/server_codec.h"
#include "bacnet/udp_socket.h"

namespace {

using bacnet::Answer;
using bacnet::IncomingRequest;
using bacnet::PointFault;

constexpr std::chrono::milliseconds kProbeLimit{5000};
constexpr std::uint8_t kProbeInvokeId = 0x5A;

const PointFault kFaults[] = {
    PointFault::none(),
    PointFault::of(PointFault::Kind::NoAnswer),
    PointFault::delayed(std::chrono::milliseconds(0)),
    PointFault::of(PointFault::Kind::Error),
    PointFault::of(PointFault::Kind::Reject),
    PointFault::of(PointFault::Kind::Abort),
    PointFault::of(PointFault::Kind::WrongInvokeId),
    PointFault::of(PointFault::Kind::Malformed),
    PointFault::nonReal(bacnet::AppTag::Null),
    PointFault::nonReal(bacnet::AppTag::Boolean),
    PointFault::nonReal(bacnet::AppTag::Unsigned),
    PointFault::nonReal(bacnet::AppTag::Enumerated),
};
constexpr std::size_t kFaultCount = sizeof kFaults / sizeof kFaults[0];

struct Loopback {
    // The profiles see a clock that stands still, so answers repeat.
    bacnet::BacnetSimulator simulator{{"127.0.0.1", 0, [] { return 0.0; }}};
    bacnet::UdpSocket client{bacnet::parseHost("127.0.0.1")};
    bacnet::UdpSocket prober{bacnet::parseHost("127.0.0.1")};
    // An object the simulator does not serve: always an Error PDU.
    const bacnet::Bytes probe = bacnet::encodeReadPropertyRequest(
        kProbeInvokeId,
        {{bacnet::kObjectAnalogInput, 1}, bacnet::kPropertyPresentValue, bacnet::kArrayAll});
    std::size_t fault = kFaultCount;

    void setFault(std::size_t index)
    {
        if (index == fault) return;
        for (auto instance = bacnet::BacnetSimulator::kFirstInstance;
             instance <= bacnet::BacnetSimulator::kLastInstance; ++instance)
            simulator.setFault(instance, kFaults[index]);
        fault = index;
    }

    void awaitProbe()
    {
        FUZZ_CHECK(prober.sendTo(probe, simulator.endpoint()));
        const auto answer = prober.receive(kProbeLimit);
        FUZZ_CHECK(answer.has_value());
        const Answer decoded =
            bacnet::decodeReadPropertyAnswer(answer->bytes.data(), answer->bytes.size());
        FUZZ_CHECK(decoded.kind == Answer::Kind::Error && decoded.invokeId == kProbeInvokeId);
    }
};

Loopback& TheLoopback()
{
    static Loopback loopback;
    return loopback;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    TheLoopback();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0) return 0;
    Loopback& loopback = TheLoopback();
    loopback.setFault(data[0] % kFaultCount);
    const PointFault& fault = kFaults[loopback.fault];
    const bacnet::Bytes datagram(data + 1, data + size);
    if (!loopback.client.sendTo(datagram, loopback.simulator.endpoint())) return 0;
    loopback.awaitProbe();

    const IncomingRequest request = bacnet::decodeRequest(datagram.data(), datagram.size());
    const auto reply = loopback.client.receive(std::chrono::milliseconds(0));
    FUZZ_CHECK(!loopback.client.receive(std::chrono::milliseconds(0)).has_value());
    if (!reply) {
        // Only a request with nothing to answer, or a point that keeps silent.
        FUZZ_CHECK(request.status == IncomingRequest::Status::Ignore ||
                   (request.status == IncomingRequest::Status::ReadProperty &&
                    fault.kind == PointFault::Kind::NoAnswer));
        return 0;
    }
    FUZZ_CHECK(request.status != IncomingRequest::Status::Ignore);

    const Answer answer =
        bacnet::decodeReadPropertyAnswer(reply->bytes.data(), reply->bytes.size());
    FUZZ_CHECK(answer.kind != Answer::Kind::NotAnswer);
    FUZZ_CHECK(answer.kind != Answer::Kind::Malformed || fault.kind == PointFault::Kind::Malformed);
    if (answer.kind == Answer::Kind::Malformed) return 0;
    FUZZ_CHECK(answer.invokeId.has_value());
    const bool acknowledged =
        answer.kind == Answer::Kind::Value || answer.kind == Answer::Kind::NonReal;
    const bool shifted = fault.kind == PointFault::Kind::WrongInvokeId && acknowledged;
    FUZZ_CHECK(*answer.invokeId == (shifted ? request.invokeId ^ 0x80 : request.invokeId));
    if (acknowledged) FUZZ_CHECK(answer.about == request.read);
    return 0;
}
