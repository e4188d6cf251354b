#include "bacnet_simulator.h"

#include <algorithm>
#include <stdexcept>

#include "server_codec.h"

namespace bacnet {

namespace {

// The longest the serving thread waits with no delayed answer due; a
// request or the stop wakes it earlier.
constexpr std::chrono::milliseconds kIdleWait = std::chrono::hours(1);

// Serving needs one frame's buffer and the codec's small locals.
constexpr std::size_t kServingStack = 64 * 1024;

// Thousands of devices whose passes coincide send thousands of requests at
// once; they wait in the socket's queue (about 1 KiB each) while the
// serving thread waits for a CPU, instead of being dropped.
constexpr int kReceiveBuffer = 4 * 1024 * 1024;

BacnetSimulator::Clock steadyClock()
{
    const auto start = std::chrono::steady_clock::now();
    return [start] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
}

Endpoint bindEndpoint(const BacnetSimulator::Options& options)
{
    Endpoint local = parseHost(options.bindAddress);
    local.port = options.port;
    return local;
}

std::uint32_t toUnsigned(float value)
{
    if (!(value > 0.0f)) return 0;
    if (value >= 4294967040.0f) return 0xFFFFFFFFu;
    return static_cast<std::uint32_t>(value);
}

ApplicationValue nonRealValue(AppTag type, float value)
{
    switch (type) {
    case AppTag::Null:
        return ApplicationValue::ofNull();
    case AppTag::Boolean:
        return ApplicationValue::ofBoolean(value != 0.0f);
    case AppTag::Enumerated:
        return ApplicationValue::ofEnumerated(toUnsigned(value));
    default:
        return ApplicationValue::ofUnsigned(toUnsigned(value));
    }
}

// A Complex-ACK cut inside its REAL, with a BVLC length that matches the cut,
// so only the APDU is wrong.
Bytes cutShort(Bytes frame)
{
    frame.resize(frame.size() - 3);
    frame[2] = static_cast<std::uint8_t>(frame.size() >> 8);
    frame[3] = static_cast<std::uint8_t>(frame.size());
    return frame;
}

}  // namespace

BacnetSimulator::BacnetSimulator() : BacnetSimulator(Options{}) {}

BacnetSimulator::BacnetSimulator(Options options)
    : socket_(bindEndpoint(options)), clock_(options.clock ? options.clock : steadyClock())
{
    socket_.setReceiveBuffer(kReceiveBuffer);
    points_[kFirstInstance].profile = PointProfile::constant(21.5);
    points_[kFirstInstance + 1].profile = PointProfile::ramp(10.0, 0.5);
    points_[kFirstInstance + 2].profile = PointProfile::sine(50.0, 5.0, 60.0);
    points_[kLastInstance].profile = PointProfile::ramp(100.0, -0.25);
    thread_ = StackThread(kServingStack, [this] { serve(); });
}

BacnetSimulator::~BacnetSimulator()
{
    stopping_ = true;
    socket_.shutdownReceive();
    thread_.join();
}

Endpoint BacnetSimulator::endpoint() const
{
    return socket_.local();
}

std::uint16_t BacnetSimulator::port() const
{
    return socket_.local().port;
}

BacnetSimulator::Point& BacnetSimulator::pointAt(std::uint32_t instance)
{
    auto it = points_.find(instance);
    if (it == points_.end())
        throw std::out_of_range("no simulated point " + std::to_string(instance));
    return it->second;
}

void BacnetSimulator::setProfile(std::uint32_t instance, const PointProfile& profile)
{
    std::lock_guard<std::mutex> lock(mutex_);
    pointAt(instance).profile = profile;
}

void BacnetSimulator::setFault(std::uint32_t instance, const PointFault& fault)
{
    std::lock_guard<std::mutex> lock(mutex_);
    pointAt(instance).fault = fault;
}

void BacnetSimulator::clearFaults()
{
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto& entry : points_) entry.second.fault = PointFault::none();
}

bool BacnetSimulator::waitForDelayedAnswers(std::chrono::milliseconds limit)
{
    std::unique_lock<std::mutex> lock(mutex_);
    return delayedSent_.wait_for(lock, limit, [this] { return delayed_.empty(); });
}

void BacnetSimulator::serve()
{
    while (!stopping_) {
        auto datagram = socket_.receive(nextWait());
        if (datagram) handle(*datagram);
        sendDueAnswers();
    }
}

std::chrono::milliseconds BacnetSimulator::nextWait()
{
    std::lock_guard<std::mutex> lock(mutex_);
    auto wait = kIdleWait;
    const auto now = std::chrono::steady_clock::now();
    for (const auto& answer : delayed_) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(answer.due - now);
        wait = std::max(std::chrono::milliseconds(0), std::min(wait, left));
    }
    return wait;
}

void BacnetSimulator::sendDueAnswers()
{
    std::vector<DelayedAnswer> due;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const auto now = std::chrono::steady_clock::now();
        auto split = std::stable_partition(delayed_.begin(), delayed_.end(),
                                           [now](const DelayedAnswer& a) { return a.due > now; });
        due.assign(std::make_move_iterator(split), std::make_move_iterator(delayed_.end()));
        delayed_.erase(split, delayed_.end());
    }
    for (const auto& answer : due) socket_.sendTo(answer.frame, answer.to);
    if (!due.empty()) {
        // Notified under the lock: a waiter may destroy the simulator as soon as it wakes.
        std::lock_guard<std::mutex> lock(mutex_);
        delayedSent_.notify_all();
    }
}

void BacnetSimulator::handle(const Datagram& datagram)
{
    const IncomingRequest request = decodeRequest(datagram.bytes.data(), datagram.bytes.size());
    const std::uint8_t invokeId = request.invokeId;
    switch (request.status) {
    case IncomingRequest::Status::Ignore:
        return;
    case IncomingRequest::Status::Segmented:
        socket_.sendTo(encodeAbort(invokeId, abort_reason::kSegmentationNotSupported),
                       datagram.sender);
        return;
    case IncomingRequest::Status::UnsupportedService:
        socket_.sendTo(encodeReject(invokeId, reject_reason::kUnrecognizedService),
                       datagram.sender);
        return;
    case IncomingRequest::Status::BadParameters:
        socket_.sendTo(encodeReject(invokeId, request.rejectReason), datagram.sender);
        return;
    case IncomingRequest::Status::ReadProperty:
        break;
    }

    const ReadPropertyRequest& read = request.read;
    auto sendError = [&](std::uint32_t errorClass, std::uint32_t errorCode) {
        socket_.sendTo(encodeErrorPdu(invokeId, kServiceReadProperty, errorClass, errorCode),
                       datagram.sender);
    };
    Point point;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = points_.find(read.object.instance);
        if (read.object.type != kObjectAnalogInput || it == points_.end())
            return sendError(error_class::kObject, error_code::kUnknownObject);
        point = it->second;
    }
    if (read.property != kPropertyPresentValue)
        return sendError(error_class::kProperty, error_code::kUnknownProperty);
    if (read.arrayIndex != kArrayAll)
        return sendError(error_class::kProperty, error_code::kPropertyIsNotAnArray);

    const float value = static_cast<float>(point.profile.valueAt(clock_()));
    const Bytes ack = encodeReadPropertyAck(invokeId, read, ApplicationValue::ofReal(value));
    switch (point.fault.kind) {
    case PointFault::Kind::None:
        socket_.sendTo(ack, datagram.sender);
        return;
    case PointFault::Kind::NoAnswer:
        return;
    case PointFault::Kind::Delay: {
        std::lock_guard<std::mutex> lock(mutex_);
        delayed_.push_back(
            {std::chrono::steady_clock::now() + point.fault.delay, ack, datagram.sender});
        return;
    }
    case PointFault::Kind::Error:
        return sendError(error_class::kDevice, error_code::kOperationalProblem);
    case PointFault::Kind::Reject:
        socket_.sendTo(encodeReject(invokeId, reject_reason::kParameterOutOfRange),
                       datagram.sender);
        return;
    case PointFault::Kind::Abort:
        socket_.sendTo(encodeAbort(invokeId, abort_reason::kOutOfResources), datagram.sender);
        return;
    case PointFault::Kind::WrongInvokeId:
        socket_.sendTo(encodeReadPropertyAck(static_cast<std::uint8_t>(invokeId ^ 0x80), read,
                                             ApplicationValue::ofReal(value)),
                       datagram.sender);
        return;
    case PointFault::Kind::Malformed:
        socket_.sendTo(cutShort(ack), datagram.sender);
        return;
    case PointFault::Kind::NonReal:
        socket_.sendTo(encodeReadPropertyAck(invokeId, read,
                                             nonRealValue(point.fault.nonRealType, value)),
                       datagram.sender);
        return;
    }
}

}  // namespace bacnet
