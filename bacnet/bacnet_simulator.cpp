/*
 * Runs simulated BACnet/IP devices on one serving thread. The constructor checks the options,
 * builds the device table and starts the thread last, on serve() with a socket per device or on
 * serveShared() with one loopback socket for all. Both pass each device's datagrams to handle(),
 * which lets answerDeviceRequest() try first and then answers present-value as the point's fault
 * demands. Delayed answers wait in delayed_ until sendDueAnswers() sends them. Other threads may
 * change profiles and faults meanwhile, so mutex_ guards the points and the queue; the rest of the
 * device table stays as the constructor left it.
 */
#include "bacnet_simulator.h"

#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <stdexcept>
#include <system_error>

#include "analog_input_object.h"
#include "interface_broadcast.h"
#include "server_codec.h"
#include "who_is.h"

namespace bacnet {

namespace {

// The longest the serving thread waits with no delayed answer due; a
// request or the stop wakes it earlier.
constexpr std::chrono::milliseconds kIdleWait = std::chrono::hours(1);

// Serving needs one frame's buffer, a batch of poll events and the codec's
// small locals.
constexpr std::size_t kServingStack = 64 * 1024;
// More ready sockets than this are not lost: epoll reports the remaining ones on the next wait.
constexpr int kEventsPerWait = 64;

// The poll tag of the stop; a socket's tag is its device's index times
// two, plus one for the broadcast socket.
constexpr std::uint64_t kStopTag = std::numeric_limits<std::uint64_t>::max();

// Thousands of devices whose passes coincide send thousands of requests at
// once; they wait in the socket's queue (about 1 KiB each) while the
// serving thread waits for a CPU, instead of being dropped.
constexpr int kReceiveBuffer = 4 * 1024 * 1024;

[[noreturn]] void fail(const std::string& what)
{
    throw std::system_error(errno, std::generic_category(), what);
}

// The start time is captured by value, so copies of the returned function count from the same
// zero.
BacnetSimulator::Clock steadyClock()
{
    const auto start = std::chrono::steady_clock::now();
    return [start] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
}

// Runs before a socket is opened, so bad options throw without leaving anything to undo.
void checkDevices(const BacnetSimulator::Options& options)
{
    checkNameCharacterSet(options.device);
    if (options.devices < 1 || options.devices > BacnetSimulator::kMaxDevices)
        throw std::invalid_argument("the simulator serves 1.." +
                                    std::to_string(BacnetSimulator::kMaxDevices) + " devices");
    // The last instance, first + devices - 1, must stay below the wildcard. Subtracting on the
    // right keeps a huge first instance from wrapping round, as it could in first + devices.
    if (options.device.instance > kWildcardDeviceInstance - options.devices)
        throw std::invalid_argument("device instances " + std::to_string(options.device.instance) +
                                    " and up would pass " +
                                    std::to_string(kWildcardDeviceInstance - 1));
    if (options.addressPerDevice) {
        const Endpoint first = parseHost(options.bindAddress);
        const std::uint64_t lastClient = std::uint64_t{first.address} + options.devices - 1 +
                                         BacnetSimulator::kClientAddressOffset;
        if (!first.isLoopback() || lastClient >= 0x7FFFFFFFu)
            throw std::invalid_argument("loopback addresses " + first.text() +
                                        " and up for the devices and their clients would pass "
                                        "127.255.255.254");
        // The devices share one port here, so there is no range of ports to check.
        return;
    }
    if (options.port != 0 && options.port > 65536 - options.devices)
        throw std::invalid_argument("ports " + std::to_string(options.port) +
                                    " and up would pass 65535");
}

// A socket on the broadcast address of the bound interface and port; none
// for a wildcard bind, which receives broadcasts already.
std::unique_ptr<UdpSocket> broadcastSocket(const BacnetSimulator::Options& options,
                                           const Endpoint& bound)
{
    if (!options.receiveBroadcasts || bound.address == 0) return nullptr;
    const auto broadcast = interfaceBroadcastAddress(bound.address);
    // With no broadcast address, or one equal to the bound address, there is nothing further to
    // listen on. The port is taken from the bound endpoint and not from the options, where it may
    // be 0.
    if (!broadcast || *broadcast == bound.address) return nullptr;
    return std::make_unique<UdpSocket>(Endpoint{*broadcast, bound.port});
}

// Converts without leaving the range of the target, where a plain cast would be undefined. The
// negated test sends NaN to 0 along with zero and negative values. 4294967040 is the largest float
// below 2^32, so from there on the result is the maximum. 21.5 becomes 21.
std::uint32_t toUnsigned(float value)
{
    if (!(value > 0.0f)) return 0;
    if (value >= 4294967040.0f) return 0xFFFFFFFFu;
    return static_cast<std::uint32_t>(value);
}

// Carries the point's current value in another type: 21.5 is sent as true, as enumerated 21 or as
// unsigned 21. A tag without a case of its own, Real included, is sent as unsigned.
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
    // The frame ends with the four bytes of the REAL and a closing tag, so dropping three bytes
    // leaves half of the number. Bytes 2 and 3 hold the BVLC length, high byte first: a frame cut
    // to 22 bytes gets 0 and 22.
    frame.resize(frame.size() - 3);
    frame[2] = static_cast<std::uint8_t>(frame.size() >> 8);
    frame[3] = static_cast<std::uint8_t>(frame.size());
    return frame;
}

}  // namespace

BacnetSimulator::BacnetSimulator() : BacnetSimulator(Options{}) {}

// A constructor that throws does not run the destructor. Members already built release their own
// sockets, but the plain descriptors poller_ and wakeUp_ have to be closed by hand on each failing
// path.
BacnetSimulator::BacnetSimulator(Options options)
    : clock_(options.clock ? options.clock : steadyClock())
{
    checkDevices(options);
    const Endpoint host = parseHost(options.bindAddress);
    if (options.addressPerDevice) {
        shared_ = std::make_unique<LoopbackSocket>(options.port);
        shared_->setReceiveBuffer(kReceiveBuffer);
        shared_->shareWithClients();
        // From here on a device's address is firstAddress_ plus its index; serveShared() subtracts
        // it again to find the device.
        firstAddress_ = host.address;
    }
    // Sized once and never resized: the serving thread keeps references to elements, and
    // answerDeviceRequest() works out an index from an element's address.
    devices_.resize(options.devices);
    for (unsigned int index = 0; index < options.devices; ++index) {
        Device& device = devices_[index];
        device.object = options.device;
        device.object.instance += index;
        // The first device keeps the name it was given; the others count on from 2.
        if (index > 0) device.object.name += " " + std::to_string(index + 1);
        // With the shared socket, device.socket stays null, and that is how Sender knows to send
        // through the shared one.
        if (!shared_) {
            Endpoint local = host;
            local.port = options.port == 0 ? 0 : static_cast<std::uint16_t>(options.port + index);
            device.socket = std::make_unique<UdpSocket>(local);
            device.socket->setReceiveBuffer(kReceiveBuffer);
            device.broadcastSocket = broadcastSocket(options, device.socket->local());
        }

        // Tells the devices' values apart: device 2 has 23.5 as its constant, and its other
        // profiles begin with 12, 52 and 102 in place of 10, 50 and 100.
        const double by = index;
        device.points[kFirstInstance].profile = PointProfile::constant(21.5 + by);
        device.points[kFirstInstance + 1].profile = PointProfile::ramp(10.0 + by, 0.5);
        device.points[kFirstInstance + 2].profile = PointProfile::sine(50.0 + by, 5.0, 60.0);
        device.points[kLastInstance].profile = PointProfile::ramp(100.0 + by, -0.25);
        // Erased before the object list is built, so the list names exactly the points that are
        // served. An instance that is not among the four is ignored.
        for (std::uint32_t absent : options.absentPoints) device.points.erase(absent);
        // The device object comes first, then the points in ascending order of instance, which is
        // the map's order.
        device.objectList.push_back({kObjectDevice, device.object.instance});
        for (const auto& point : device.points)
            device.objectList.push_back({kObjectAnalogInput, point.first});
    }

    // The thread uses this object at once, so it starts when the table is complete. The blocking
    // receive needs no poller, and poller_ and wakeUp_ stay -1.
    if (shared_) {
        thread_ = StackThread(kServingStack, [this] { serveShared(); });
        return;
    }
    poller_ = ::epoll_create1(EPOLL_CLOEXEC);
    if (poller_ < 0) fail("epoll_create1");
    wakeUp_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wakeUp_ < 0) {
        ::close(poller_);
        fail("eventfd");
    }
    try {
        watch(wakeUp_, kStopTag);
        for (std::size_t index = 0; index < devices_.size(); ++index) {
            // Device 3 gets tag 6 for its unicast socket and 7 for its broadcast socket; serve()
            // halves either to get 3 back.
            watch(devices_[index].socket->descriptor(), index * 2);
            if (devices_[index].broadcastSocket)
                watch(devices_[index].broadcastSocket->descriptor(), index * 2 + 1);
        }
        // Started after every socket is watched, so that no later step of the constructor can fail
        // with the thread running.
        thread_ = StackThread(kServingStack, [this] { serve(); });
    } catch (...) {
        ::close(wakeUp_);
        ::close(poller_);
        throw;
    }
}

// The flag is set before the thread is woken; the other way round it could find the flag still
// clear and go back to waiting. Answers that are not yet due are discarded.
BacnetSimulator::~BacnetSimulator()
{
    stopping_ = true;
    if (shared_) {
        shared_->shutdownReceive();
        thread_.join();
        return;
    }
    const std::uint64_t one = 1;
    if (::write(wakeUp_, &one, sizeof one) < 0) {
        // Only a full counter fails, and that wakes the thread as well.
    }
    // The descriptors are closed after the join, because until then the thread may still be
    // waiting on them.
    thread_.join();
    ::close(wakeUp_);
    ::close(poller_);
}

// Level-triggered, as EPOLLET is not set: a socket with datagrams left unread is reported again.
// The tag is what serve() gets back to find the socket.
void BacnetSimulator::watch(int fd, std::uint64_t tag)
{
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.u64 = tag;
    if (::epoll_ctl(poller_, EPOLL_CTL_ADD, fd, &event) != 0) fail("epoll_ctl");
}

Endpoint BacnetSimulator::endpoint(std::size_t device) const
{
    const Device& served = devices_.at(device);
    if (shared_) return {firstAddress_ + static_cast<std::uint32_t>(device), shared_->port()};
    return served.socket->local();
}

std::optional<Endpoint> BacnetSimulator::clientEndpoint(std::size_t device) const
{
    if (!shared_) return std::nullopt;
    Endpoint client = endpoint(device);
    client.address += kClientAddressOffset;
    return client;
}

// Exactly one of the two sockets is set, depending on the mode. The Sender borrows it, so it must
// not outlive the simulator. The index is not checked here; the callers pass one that belongs to a
// device.
BacnetSimulator::Sender BacnetSimulator::senderOf(std::size_t device)
{
    return Sender(devices_[device].socket.get(), shared_.get(),
                  firstAddress_ + static_cast<std::uint32_t>(device));
}

std::uint16_t BacnetSimulator::port(std::size_t device) const
{
    return endpoint(device).port;
}

// No lock is needed: the object does not change after construction. The reference is valid as long
// as the simulator is.
const DeviceObject& BacnetSimulator::device(std::size_t device) const
{
    return devices_.at(device).object;
}

std::optional<Endpoint> BacnetSimulator::broadcastEndpoint(std::size_t device) const
{
    const auto& socket = devices_.at(device).broadcastSocket;
    if (!socket) return std::nullopt;
    return socket->local();
}

// Instances are consecutive, so the index is a subtraction and not a search. With three devices
// from 100, 102 gives 2 and 103 nothing. The test for a smaller instance comes first because the
// unsigned difference would wrap.
std::optional<std::size_t> BacnetSimulator::deviceWithInstance(std::uint32_t instance) const
{
    const std::uint32_t first = devices_.front().object.instance;
    if (instance < first || instance - first >= devices_.size()) return std::nullopt;
    return instance - first;
}

// The caller must hold mutex_, and for as long as it uses the returned reference.
BacnetSimulator::Point& BacnetSimulator::pointAt(std::size_t device, std::uint32_t instance)
{
    if (device >= devices_.size())
        throw std::out_of_range("no simulated device " + std::to_string(device));
    auto& points = devices_[device].points;
    auto it = points.find(instance);
    if (it == points.end())
        throw std::out_of_range("no simulated point " + std::to_string(instance));
    return it->second;
}

// The devices all have the same points, so an unknown instance throws at device 0, before anything
// is changed. The lock is held across the loop, so no request is answered with some devices
// changed and others not.
void BacnetSimulator::setProfile(std::uint32_t instance, const PointProfile& profile)
{
    std::lock_guard<std::mutex> lock(mutex_);
    for (std::size_t device = 0; device < devices_.size(); ++device)
        pointAt(device, instance).profile = profile;
}

// Requests look up the fault when they are handled, so an answer already queued by an earlier
// delay still goes out as it is.
void BacnetSimulator::setFault(std::uint32_t instance, const PointFault& fault)
{
    std::lock_guard<std::mutex> lock(mutex_);
    for (std::size_t device = 0; device < devices_.size(); ++device)
        pointAt(device, instance).fault = fault;
}

void BacnetSimulator::setFault(std::size_t device, std::uint32_t instance, const PointFault& fault)
{
    std::lock_guard<std::mutex> lock(mutex_);
    pointAt(device, instance).fault = fault;
}

// Leaves delayed_ alone: answers already queued still go out when they are due.
void BacnetSimulator::clearFaults()
{
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto& device : devices_)
        for (auto& entry : device.points) entry.second.fault = PointFault::none();
}

// Returns true at once when nothing is queued. The condition is tested again after each wake, so
// one batch going out does not end the wait while other answers remain.
bool BacnetSimulator::waitForDelayedAnswers(std::chrono::milliseconds limit)
{
    std::unique_lock<std::mutex> lock(mutex_);
    return delayedSent_.wait_for(lock, limit, [this] { return delayed_.empty(); });
}

// Every socket is drained when the poller reports it, without a poll per
// datagram; broadcasts are answered from the device's unicast socket, so
// that the answer comes from the device's own address.
void BacnetSimulator::serve()
{
    epoll_event events[kEventsPerWait];
    while (!stopping_) {
        const auto wait = delayed_.empty() ? kIdleWait : nextWait();
        // epoll_wait takes an int, hence the upper bound. When it is interrupted it returns -1,
        // the loop over the events is skipped and the wait starts afresh.
        const int ready = ::epoll_wait(poller_, events, kEventsPerWait,
                                       static_cast<int>(std::min<std::chrono::milliseconds::rep>(
                                           wait.count(), std::numeric_limits<int>::max())));
        for (int i = 0; i < ready && !stopping_; ++i) {
            const std::uint64_t tag = events[i].data.u64;
            // The eventfd is never read; stopping_ was set before it was written, so the loops end
            // by their own conditions.
            if (tag == kStopTag) continue;
            const std::size_t index = tag / 2;
            receiveFrom(tag % 2 ? *devices_[index].broadcastSocket : *devices_[index].socket, index);
        }
        // Needed also when no socket was ready, since a wait that ran out usually means that an
        // answer has fallen due.
        if (!delayed_.empty()) sendDueAnswers();
    }
}

// A delay that is already over goes out before the next request is
// answered, in the order a client asked.
void BacnetSimulator::receiveFrom(UdpSocket& socket, std::size_t index)
{
    while (socket.receiveNow(received_)) {
        handle(index, received_);
        if (!delayed_.empty()) sendDueAnswers();
    }
}

// One blocking receive per batch of datagrams: the wait is the socket's
// own, bounded only while a delayed answer is due; the stop shuts the
// socket down. Datagrams to loopback addresses that are no device's are
// dropped.
void BacnetSimulator::serveShared()
{
    const auto receiver = [this](const Datagram& datagram, std::uint32_t destination) {
        const std::uint32_t index = destination - firstAddress_;
        if (destination < firstAddress_ || index >= devices_.size()) return;
        handle(index, datagram);
        if (!delayed_.empty()) sendDueAnswers();
    };
    while (!stopping_) {
        auto wait = std::chrono::milliseconds(0);
        if (!delayed_.empty()) {
            sendDueAnswers();
            // Zero stands for a wait without limit here, so a wait that rounds to nothing is
            // raised to 1 ms; otherwise the answer could stay queued until the next datagram.
            if (!delayed_.empty()) wait = std::max(std::chrono::milliseconds(1), nextWait());
        }
        shared_->receive(wait, receiver);
    }
}

// The time left is rounded up, so the thread does not wake just before an answer is due and spin
// on waits of zero: 2.3 ms left gives 3. An overdue answer gives 0.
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

// Takes the due answers out under the lock and sends them after releasing it, so that a thread
// setting a fault does not have to wait for the socket.
void BacnetSimulator::sendDueAnswers()
{
    std::vector<DelayedAnswer> due;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const auto now = std::chrono::steady_clock::now();
        // Answers still waiting move to the front and due ones to the back, both in the order they
        // were queued. With A and C due and B not, the queue becomes B, A, C; A and C are sent and
        // B stays.
        auto split = std::stable_partition(delayed_.begin(), delayed_.end(),
                                           [now](const DelayedAnswer& a) { return a.due > now; });
        due.assign(std::make_move_iterator(split), std::make_move_iterator(delayed_.end()));
        delayed_.erase(split, delayed_.end());
    }
    for (const auto& answer : due) senderOf(answer.device).sendTo(answer.frame, answer.to);
    if (!due.empty()) {
        // Notified under the lock: a waiter may destroy the simulator as soon as it wakes.
        std::lock_guard<std::mutex> lock(mutex_);
        delayedSent_.notify_all();
    }
}

// Who-Is, ReadProperty of the device object and of the points' properties
// other than present-value; false for every other datagram. Of a point's
// faults only out-of-service and fault:RELIABILITY show here, in its
// status properties.
bool BacnetSimulator::answerDeviceRequest(Device& device, const Datagram& datagram)
{
    const std::uint8_t* data = datagram.bytes.data();
    const std::size_t size = datagram.bytes.size();
    // The index comes from the element's position, so device must be an element of devices_ and
    // not a copy.
    const Sender socket = senderOf(static_cast<std::size_t>(&device - devices_.data()));
    // A Who-Is counts as dealt with even when its range leaves this device out; no answer is then
    // sent. The I-Am goes straight to the sender and is not broadcast.
    if (const auto whoIs = decodeWhoIs(data, size)) {
        if (whoIs->asks(device.object.instance)) {
            IAm iAm;
            iAm.deviceInstance = device.object.instance;
            iAm.vendorId = device.object.vendorId;
            socket.sendTo(encodeIAm(iAm), datagram.sender);
        }
        return true;
    }
    const IncomingRequest request = decodeRequest(data, size);
    if (request.status != IncomingRequest::Status::ReadProperty) return false;
    // A copy, because the instance may be replaced below before it is written into the answer.
    ReadPropertyRequest read = request.read;

    PropertyRead outcome;
    if (addressesDevice(device.object, read.object)) {
        // The answer names the device itself, also when asked by the wildcard.
        read.object.instance = device.object.instance;
        outcome = readDeviceProperty(device.object, device.objectList, read.property, read.arrayIndex);
    } else if (read.object.type == kObjectAnalogInput && read.property != kPropertyPresentValue) {
        PointFault fault;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            const auto point = device.points.find(read.object.instance);
            // Left to handle(), which finds no such point either and answers unknown-object.
            if (point == device.points.end()) return false;
            fault = point->second.fault;
        }
        outcome = readAnalogInputProperty(device.object, read.object.instance, fault, read.property,
                                          read.arrayIndex);
    } else {
        return false;
    }
    socket.sendTo(outcome.failed() ? encodeErrorPdu(request.invokeId, kServiceReadProperty,
                                                    outcome.errorClass, outcome.errorCode)
                                   : encodeReadPropertyAck(request.invokeId, read, outcome.values),
                  datagram.sender);
    return true;
}

// After the first step there remain present-value, unknown objects and datagrams that are not a
// well-formed ReadProperty. Faults take effect near the end, so NoAnswer silences present-value
// alone: the device object, the other properties and the error answers still work.
void BacnetSimulator::handle(std::size_t index, const Datagram& datagram)
{
    Device& device = devices_[index];
    if (answerDeviceRequest(device, datagram)) return;
    const Sender socket = senderOf(index);
    const IncomingRequest request = decodeRequest(datagram.bytes.data(), datagram.bytes.size());
    const std::uint8_t invokeId = request.invokeId;
    switch (request.status) {
    case IncomingRequest::Status::Ignore:
        return;
    case IncomingRequest::Status::Segmented:
        socket.sendTo(encodeAbort(invokeId, abort_reason::kSegmentationNotSupported),
                      datagram.sender);
        return;
    case IncomingRequest::Status::UnsupportedService:
        socket.sendTo(encodeReject(invokeId, reject_reason::kUnrecognizedService),
                      datagram.sender);
        return;
    case IncomingRequest::Status::BadParameters:
        socket.sendTo(encodeReject(invokeId, request.rejectReason), datagram.sender);
        return;
    case IncomingRequest::Status::ReadProperty:
        break;
    }

    const ReadPropertyRequest& read = request.read;
    auto sendError = [&](std::uint32_t errorClass, std::uint32_t errorCode) {
        socket.sendTo(encodeErrorPdu(invokeId, kServiceReadProperty, errorClass, errorCode),
                      datagram.sender);
    };
    // Copied under the lock, so that the profile is evaluated and the answer sent without holding
    // it.
    Point point;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = device.points.find(read.object.instance);
        // The map is keyed by instance alone, so the type is tested too; otherwise an object of
        // another type numbered 3000367 would be served as the point.
        if (read.object.type != kObjectAnalogInput || it == device.points.end())
            return sendError(error_class::kObject, error_code::kUnknownObject);
        point = it->second;
    }
    if (read.arrayIndex != kArrayAll)
        return sendError(error_class::kProperty, error_code::kPropertyIsNotAnArray);

    // Taken when the request is handled, so a delayed answer carries the value at the time of
    // asking, not of sending. REAL has 32 bits, hence the float.
    const float value = static_cast<float>(point.profile.valueAt(clock_()));
    const Bytes ack = encodeReadPropertyAck(invokeId, read, ApplicationValue::ofReal(value));
    switch (point.fault.kind) {
    // Present-value is sent unchanged for these three; the last two show in the status properties.
    case PointFault::Kind::None:
    case PointFault::Kind::OutOfService:
    case PointFault::Kind::Unreliable:
        socket.sendTo(ack, datagram.sender);
        return;
    case PointFault::Kind::NoAnswer:
        return;
    // The finished frame is queued with the device's index, from which sendDueAnswers() rebuilds
    // the sender. The serving thread goes on with other requests meanwhile.
    case PointFault::Kind::Delay: {
        std::lock_guard<std::mutex> lock(mutex_);
        delayed_.push_back(
            {std::chrono::steady_clock::now() + point.fault.delay, ack, index, datagram.sender});
        return;
    }
    case PointFault::Kind::Error:
        return sendError(error_class::kDevice, error_code::kOperationalProblem);
    case PointFault::Kind::Reject:
        socket.sendTo(encodeReject(invokeId, reject_reason::kParameterOutOfRange),
                      datagram.sender);
        return;
    case PointFault::Kind::Abort:
        socket.sendTo(encodeAbort(invokeId, abort_reason::kOutOfResources), datagram.sender);
        return;
    // Flipping the top bit always gives a different id that still fits the byte: 5 becomes 133,
    // and 133 becomes 5.
    case PointFault::Kind::WrongInvokeId:
        socket.sendTo(encodeReadPropertyAck(static_cast<std::uint8_t>(invokeId ^ 0x80), read,
                                            ApplicationValue::ofReal(value)),
                      datagram.sender);
        return;
    case PointFault::Kind::Malformed:
        socket.sendTo(cutShort(ack), datagram.sender);
        return;
    case PointFault::Kind::NonReal:
        socket.sendTo(encodeReadPropertyAck(invokeId, read,
                                            nonRealValue(point.fault.nonRealType, value)),
                      datagram.sender);
        return;
    }
}

}  // namespace bacnet
