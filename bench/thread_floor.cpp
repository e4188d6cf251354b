/*
 * Measures what a BACnet reader with one thread per device costs. RunThreadFloor blocks the
 * signals it waits for, starts a simulator if no peer is given, and hands the once-encoded
 * requests by reference to one FloorDevice per device. The thread of a FloorDevice alternates
 * readPoints with a futex wait on the shared stop word and adds each result to the shared Counts,
 * which the main thread prints on SIGUSR2. The end depends on order: stop is set, the futex is
 * woken, and only then are the devices destroyed, each joining its thread.
 */
#include "thread_floor.h"

#include <linux/futex.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <ctime>
#include <memory>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "bacnet/bacnet_simulator.h"
#include "bacnet/bound_socket.h"
#include "bacnet/client_codec.h"
#include "setup/built_in_simulator.h"

namespace deskbench {

namespace {

using bacnet::BacnetSimulator;
// Both ends of the instance range are read, hence the + 1.
constexpr unsigned int kPoints = BacnetSimulator::kLastInstance - BacnetSimulator::kFirstInstance + 1;
// BVLC (4 bytes) and an NPDU without options (2) come before the APDU.
constexpr std::size_t kApduAt = 6;

// Atomic because the device threads add while the main thread prints. The two are loaded one after
// the other, so a printed pair need not be of one instant.
struct Counts {
    std::atomic<unsigned long> rounds{0};
    std::atomic<unsigned long> failed{0};
};

// The four requests, invoke ids 1..4, encoded once for every thread.
std::array<bacnet::Bytes, kPoints> Requests()
{
    std::array<bacnet::Bytes, kPoints> requests;
    for (unsigned int point = 0; point < kPoints; ++point) {
        bacnet::ReadPropertyRequest request;
        request.object = {bacnet::kObjectAnalogInput, BacnetSimulator::kFirstInstance + point};
        // Point 0 goes out with invoke id 1; readPoints expects the same point + 1 in the answer,
        // so the two must change together.
        requests[point] = bacnet::encodeReadPropertyRequest(static_cast<std::uint8_t>(point + 1), request);
    }
    return requests;
}

// A Complex-ACK with that invoke id.
bool Answers(const std::uint8_t* frame, ssize_t size, std::uint8_t invokeId)
{
    // More than 7 bytes means that indexes 6 and 7 both exist. The PDU type is in the high four
    // bits, so 0x30 >> 4 gives 3 whatever the flags below it.
    return size > static_cast<ssize_t>(kApduAt + 1) && (frame[kApduAt] >> 4) == 3 &&
           frame[kApduAt + 1] == invokeId;
}

class FloorDevice {
public:
    // With local, the socket binds there as the runner's does.
    FloorDevice(const bacnet::Endpoint& peer, const std::optional<bacnet::Endpoint>& local,
                const std::array<bacnet::Bytes, kPoints>& requests, const std::atomic<int>& stop,
                Counts& counts)
        : requests_(requests), stop_(stop), counts_(counts)
    {
        if (local) {
            fd_ = bacnet::boundUdpSocket(*local, true);
        } else {
            fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
            if (fd_ < 0) throw std::system_error(errno, std::generic_category(), "socket");
        }
        // Holds for each recv alone; without it a lost answer would block the thread until
        // shutdown.
        const timeval answerLimit{3, 0};
        const sockaddr_in address = peer.toSockaddr();
        if (setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &answerLimit, sizeof answerLimit) != 0 ||
            connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
            // close may overwrite errno, so the cause is kept first.
            const int error = errno;
            close(fd_);
            throw std::system_error(error, std::generic_category(), "connect to " + peer.text());
        }
        // Started last, since run uses the connected socket at once. The thread keeps this, so the
        // object must stay where it is.
        thread_ = std::thread([this] { run(); });
    }
    // Needs stop to be set already, or join would wait for a loop that goes on. The shutdown makes
    // a recv in progress return, and the socket is closed only once its thread can no longer use
    // it.
    ~FloorDevice()
    {
        shutdown(fd_, SHUT_RD);
        thread_.join();
        close(fd_);
    }
    FloorDevice(const FloorDevice&) = delete;
    FloorDevice& operator=(const FloorDevice&) = delete;

private:
    bool readPoints()
    {
        std::uint8_t answer[1500];
        for (unsigned int point = 0; point < kPoints; ++point) {
            const bacnet::Bytes& request = requests_[point];
            if (send(fd_, request.data(), request.size(), 0) != static_cast<ssize_t>(request.size()))
                return false;
            // Datagrams that do not match, such as a late answer to another point, are passed
            // over. A timeout, an error or the shutdown fails the whole round, and the remaining
            // points are not asked.
            for (;;) {
                const ssize_t size = recv(fd_, answer, sizeof answer, 0);
                if (size <= 0) return false;
                if (Answers(answer, size, static_cast<std::uint8_t>(point + 1))) break;
            }
        }
        return true;
    }

    void run()
    {
        const timespec period{5, 0};
        while (stop_.load() == 0) {
            ++(readPoints() ? counts_.rounds : counts_.failed);
            // The kernel sleeps only if stop is still 0, so a stop set just before the call is not
            // missed. The 5 s count from the end of a round, so a round of 0.1 s repeats about
            // every 5.1 s.
            syscall(SYS_futex, &stop_, FUTEX_WAIT_PRIVATE, 0, &period, nullptr, 0);
        }
    }

    const std::array<bacnet::Bytes, kPoints>& requests_;
    const std::atomic<int>& stop_;
    Counts& counts_;
    int fd_ = -1;
    std::thread thread_;
};

std::vector<ktohost::RunDevice> SimulatedDevices(unsigned int devices)
{
    std::vector<ktohost::RunDevice> run(devices);
    // Data ids count from 1, as the endpoint lookups in RunThreadFloor expect.
    for (unsigned int index = 0; index < devices; ++index) run[index].dataId = index + 1;
    return run;
}

}  // namespace

int RunThreadFloor(const std::string& peer, unsigned int devices)
{
    // Blocked before any thread exists, because new threads inherit the mask. In a thread that
    // left SIGUSR2 open, its default action would end the process instead of reaching sigwait.
    sigset_t waited;
    sigemptyset(&waited);
    sigaddset(&waited, SIGUSR2);
    sigaddset(&waited, SIGTERM);
    sigaddset(&waited, SIGINT);
    pthread_sigmask(SIG_BLOCK, &waited, nullptr);

    // Declared before the threads, so it outlives them, as do requests, stop and counts, which
    // they hold by reference.
    std::unique_ptr<ktohost::BuiltInSimulator> simulator;
    if (peer.empty())
        simulator = std::make_unique<ktohost::BuiltInSimulator>(SimulatedDevices(devices), std::nullopt,
                                                                std::vector<bacnet::PointFaultSetting>());
    const auto requests = Requests();
    std::atomic<int> stop{0};
    Counts counts;
    std::vector<std::unique_ptr<FloorDevice>> threads;
    threads.reserve(devices);
    for (unsigned int device = 0; device < devices; ++device) {
        if (simulator)
            threads.push_back(std::make_unique<FloorDevice>(simulator->endpointOf(device + 1),
                                                            simulator->clientEndpointOf(device + 1), requests,
                                                            stop, counts));
        else
            threads.push_back(std::make_unique<FloorDevice>(bacnet::parseEndpoint(peer), std::nullopt, requests,
                                                            stop, counts));
    }
    std::printf("started threads=%u\n", devices);
    // Output to a file or pipe is buffered, so a watching process would not see the line without
    // the flush.
    std::fflush(stdout);
    for (;;) {
        int received = 0;
        if (sigwait(&waited, &received) != 0) continue;
        if (received != SIGUSR2) break;
        std::printf("rounds=%lu failed=%lu\n", counts.rounds.load(), counts.failed.load());
        std::fflush(stdout);
    }
    // Set before the wake: a thread about to wait then finds 1 and does not sleep.
    stop = 1;
    syscall(SYS_futex, &stop, FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr, 0);
    threads.clear();
    return 0;
}

}  // namespace deskbench
