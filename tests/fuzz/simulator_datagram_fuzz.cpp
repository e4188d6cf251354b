// The simulator's handling of one datagram, over loopback as a client meets
// it. The first octet chooses the fault every point shows, the rest is the
// datagram. A probe from a second socket follows it: its answer proves that
// the simulator is still serving and that any answer to the datagram has
// been sent. That answer must be one the client's decoder understands; what
// the device object answers itself (I-Am to a Who-Is that asks for it, the
// points' properties but present-value, the device's properties) shows no
// point fault.
#include <chrono>

#include "FuzzSupport.h"
#include "bacnet/bacnet_simulator.h"
#include "bacnet/client_codec.h"
#include "bacnet/server_codec.h"
#include "bacnet/udp_socket.h"
#include "bacnet/who_is.h"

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

// The profiles see a clock that stands still, so answers repeat.
bacnet::BacnetSimulator::Options StandingClock()
{
    bacnet::BacnetSimulator::Options options;
    options.clock = [] { return 0.0; };
    return options;
}

// A ReadProperty that the device object answers without a point fault:
// any property of the device object (by its instance or the wildcard), and
// every property but present-value of a point that is served.
bool ReadOfTheDeviceObject(const IncomingRequest& request)
{
    if (request.status != IncomingRequest::Status::ReadProperty) return false;
    const bacnet::ReadPropertyRequest& read = request.read;
    if (read.object.type == bacnet::kObjectDevice)
        return read.object.instance == bacnet::DeviceObject::kDefaultInstance ||
               read.object.instance == bacnet::kWildcardDeviceInstance;
    return read.object.type == bacnet::kObjectAnalogInput &&
           read.object.instance >= bacnet::BacnetSimulator::kFirstInstance &&
           read.object.instance <= bacnet::BacnetSimulator::kLastInstance &&
           read.property != bacnet::kPropertyPresentValue;
}

struct Loopback {
    bacnet::BacnetSimulator simulator{StandingClock()};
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

    if (const auto whoIs = bacnet::decodeWhoIs(datagram.data(), datagram.size())) {
        FUZZ_CHECK(reply.has_value() == whoIs->asks(bacnet::DeviceObject::kDefaultInstance));
        if (!reply) return 0;
        const auto iAm = bacnet::decodeIAm(reply->bytes.data(), reply->bytes.size());
        FUZZ_CHECK(iAm && iAm->deviceInstance == bacnet::DeviceObject::kDefaultInstance);
        return 0;
    }
    if (ReadOfTheDeviceObject(request)) {
        FUZZ_CHECK(reply.has_value());
        // The answer names the device itself, also when asked by the wildcard.
        bacnet::ReadPropertyRequest about = request.read;
        if (about.object.type == bacnet::kObjectDevice)
            about.object.instance = bacnet::DeviceObject::kDefaultInstance;
        const Answer answer =
            bacnet::decodeReadPropertyAnswer(reply->bytes.data(), reply->bytes.size());
        FUZZ_CHECK(answer.invokeId == request.invokeId);
        // The client's decoder reads one value: the whole object-list is more.
        const bool wholeList = about.property == bacnet::kPropertyObjectList &&
                               about.arrayIndex == bacnet::kArrayAll;
        if (answer.kind == Answer::Kind::Malformed) FUZZ_CHECK(wholeList);
        if (answer.kind == Answer::Kind::Value || answer.kind == Answer::Kind::NonReal)
            FUZZ_CHECK(answer.about == about);
        return 0;
    }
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
