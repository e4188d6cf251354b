#include "datagram_loop.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace bacnet {

namespace {

constexpr std::size_t kLoopStack = 256 * 1024;

}  // namespace

DatagramLoop::DatagramLoop(std::vector<UdpSocket*> sockets, Handler handler,
                           std::function<void()> tick, std::chrono::milliseconds tickEvery)
    : sockets_(std::move(sockets)),
      handler_(std::move(handler)),
      tick_(std::move(tick)),
      tickEvery_(tickEvery)
{
    wakeUp_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wakeUp_ < 0) throw std::system_error(errno, std::generic_category(), "eventfd");
    try {
        thread_ = StackThread(kLoopStack, [this] { run(); });
    } catch (...) {
        ::close(wakeUp_);
        throw;
    }
}

DatagramLoop::~DatagramLoop()
{
    const std::uint64_t one = 1;
    if (::write(wakeUp_, &one, sizeof one) < 0) {
        // Only a full counter fails, and that wakes the thread as well.
    }
    thread_.join();
    ::close(wakeUp_);
}

void DatagramLoop::run()
{
    std::vector<pollfd> watched;
    for (UdpSocket* socket : sockets_) watched.push_back({socket->descriptor(), POLLIN, 0});
    watched.push_back({wakeUp_, POLLIN, 0});
    for (;;) {
        const int ready = ::poll(watched.data(), watched.size(), static_cast<int>(tickEvery_.count()));
        if (ready < 0 && errno != EINTR) return;
        if (watched.back().revents != 0) return;
        for (std::size_t index = 0; index < sockets_.size(); ++index) {
            if (watched[index].revents == 0) continue;
            while (auto datagram = sockets_[index]->receive(std::chrono::milliseconds(0)))
                handler_(index, *datagram);
        }
        if (tick_) tick_();
    }
}

}  // namespace bacnet
