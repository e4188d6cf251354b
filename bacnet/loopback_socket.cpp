/*
 * Moves datagrams through one wildcard-bound UDP socket, with the local address of each carried
 * beside it as IP_PKTINFO control data. The constructor binds the socket and prepares a reusable
 * Batch; receive has the kernel fill that batch, then copies one accepted datagram after another
 * into datagram_ and calls the receiver on the caller's own thread. sendFrom takes the opposite
 * way and names the source address in the control data. receive works on shared buffers and the
 * remembered timeout, so only one thread may be in it at a time, while shutdownReceive is meant to
 * wake it from another.
 */
#include "loopback_socket.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <system_error>

namespace bacnet {

namespace {

constexpr unsigned int kBatch = 32;
constexpr char kLoopbackInterface[] = "lo";

[[noreturn]] void fail(int fd, const std::string& what)
{
    // Saved first, because close may overwrite errno and the exception would then report the wrong
    // cause.
    const int error = errno;
    ::close(fd);
    throw std::system_error(error, std::generic_category(), what);
}

int boundLoopbackSocket(std::uint16_t port)
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) throw std::system_error(errno, std::generic_category(), "socket");
    // Only the loopback interface's datagrams; a kernel that refuses this
    // still delivers others, and those are dropped by their destination.
    (void)::setsockopt(fd, SOL_SOCKET, SO_BINDTODEVICE, kLoopbackInterface, sizeof kLoopbackInterface);
    const int on = 1;
    // Unlike the interface binding above, this one is required: without it receive could not tell
    // which simulated address a datagram was meant for.
    if (::setsockopt(fd, IPPROTO_IP, IP_PKTINFO, &on, sizeof on) != 0) fail(fd, "IP_PKTINFO");
    const sockaddr_in address = Endpoint{0, port}.toSockaddr();
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        fail(fd, "bind loopback port " + std::to_string(port));
    return fd;
}

// Needed because binding to port 0 leaves the choice to the kernel.
std::uint16_t boundPort(int fd)
{
    sockaddr_in bound{};
    socklen_t length = sizeof bound;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &length);
    return ntohs(bound.sin_port);
}

}  // namespace

// Each slot's buffers, and the headers that point at them, set up once.
struct LoopbackSocket::Batch {
    struct Slot {
        std::uint8_t bytes[kMaxFrame];
        sockaddr_in sender;
        // Room for exactly one in_pktinfo message, aligned so that it can be read as a cmsghdr.
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(in_pktinfo))];
    };
    Slot slots[kBatch];
    iovec data[kBatch];
    mmsghdr messages[kBatch];

    // The headers hold pointers into this same object, so a Batch must stay where it was built;
    // copying or moving it would leave them pointing at the old one.
    Batch()
    {
        for (unsigned int i = 0; i < kBatch; ++i) {
            data[i] = {slots[i].bytes, sizeof slots[i].bytes};
            messages[i] = {};
            messages[i].msg_hdr.msg_name = &slots[i].sender;
            messages[i].msg_hdr.msg_iov = &data[i];
            messages[i].msg_hdr.msg_iovlen = 1;
            messages[i].msg_hdr.msg_control = slots[i].control;
        }
    }
};

LoopbackSocket::LoopbackSocket(std::uint16_t port) : batch_(std::make_unique<Batch>())
{
    fd_ = boundLoopbackSocket(port);
    port_ = boundPort(fd_);
    // Applies only when a free port was asked for; a caller that names the standard port gets it.
    if (port == 0 && port_ == kDefaultPort) {
        // The first socket stays bound while binding again, so the port differs.
        const int again = boundLoopbackSocket(0);
        ::close(fd_);
        fd_ = again;
        port_ = boundPort(fd_);
    }
}

LoopbackSocket::~LoopbackSocket()
{
    ::close(fd_);
}

void LoopbackSocket::shareWithClients()
{
    const int on = 1;
    if (::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0)
        throw std::system_error(errno, std::generic_category(), "SO_REUSEADDR");
}

bool LoopbackSocket::setReceiveBuffer(int bytes)
{
    // True does not promise the full size: Linux silently caps the request at its system limit.
    return ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes) == 0;
}

bool LoopbackSocket::sendFrom(const Bytes& bytes, std::uint32_t from, const Endpoint& to)
{
    sockaddr_in peer = to.toSockaddr();
    iovec data{const_cast<std::uint8_t*>(bytes.data()), bytes.size()};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(in_pktinfo))] = {};
    msghdr message{};
    message.msg_name = &peer;
    message.msg_namelen = sizeof peer;
    message.msg_iov = &data;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    cmsghdr* header = CMSG_FIRSTHDR(&message);
    header->cmsg_level = IPPROTO_IP;
    header->cmsg_type = IP_PKTINFO;
    header->cmsg_len = CMSG_LEN(sizeof(in_pktinfo));
    in_pktinfo info{};
    // When sending, ipi_spec_dst sets the source address. The interface index stays 0, which
    // leaves the choice of interface to routing.
    info.ipi_spec_dst.s_addr = htonl(from);
    std::memcpy(CMSG_DATA(header), &info, sizeof info);
    return ::sendmsg(fd_, &message, 0) == static_cast<ssize_t>(bytes.size());
}

void LoopbackSocket::setTimeout(std::chrono::milliseconds timeout)
{
    // Saves a system call when the timeout is unchanged. The initial 0 matches a new socket, which
    // waits without limit.
    if (timeout == timeoutSet_) return;
    timeval wait{};
    wait.tv_sec = static_cast<time_t>(timeout.count() / 1000);
    // The part below a second, in microseconds: 1500 ms gives 1 s and 500000 us.
    wait.tv_usec = static_cast<suseconds_t>((timeout.count() % 1000) * 1000);
    // Remembered only on success, so a failed call is tried again next time.
    if (::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait) == 0) timeoutSet_ = timeout;
}

bool LoopbackSocket::receive(std::chrono::milliseconds timeout, const Receiver& receiver)
{
    mmsghdr* messages = batch_->messages;
    // The kernel overwrites these lengths with what it actually stored, so they must be reset
    // before each call.
    for (unsigned int i = 0; i < kBatch; ++i) {
        messages[i].msg_hdr.msg_namelen = sizeof(sockaddr_in);
        messages[i].msg_hdr.msg_controllen = sizeof batch_->slots[i].control;
    }
    // Zero would mean waiting without limit, so a negative timeout, such as a deadline already
    // passed, becomes the shortest wait instead.
    setTimeout(timeout.count() < 0 ? std::chrono::milliseconds(1) : timeout);
    // Blocks until the first datagram, then takes what else is queued.
    const int got = ::recvmmsg(fd_, messages, kBatch, MSG_WAITFORONE | MSG_TRUNC, nullptr);
    if (got <= 0) return false;
    bool any = false;
    for (int i = 0; i < got; ++i) {
        const msghdr& header = messages[i].msg_hdr;
        // With MSG_TRUNC the kernel reports the datagram's real length, even where that exceeds
        // the buffer, so the test below can drop oversized ones.
        const std::size_t size = messages[i].msg_len;
        // A shut-down socket reads as an empty datagram.
        if (size == 0 || size > kMaxFrame || (header.msg_flags & MSG_TRUNC)) continue;
        // Stays 0 if no packet information came along.
        std::uint32_t destination = 0;
        for (cmsghdr* c = CMSG_FIRSTHDR(&header); c; c = CMSG_NXTHDR(const_cast<msghdr*>(&header), c))
            if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_PKTINFO) {
                in_pktinfo info;
                std::memcpy(&info, CMSG_DATA(c), sizeof info);
                destination = ntohl(info.ipi_addr.s_addr);
            }
        // The same object is refilled for each datagram, so a receiver that needs the bytes later
        // has to copy them.
        datagram_.bytes.assign(batch_->slots[i].bytes, batch_->slots[i].bytes + size);
        datagram_.sender = Endpoint::fromSockaddr(batch_->slots[i].sender);
        receiver(datagram_, destination);
        any = true;
    }
    // Also false when datagrams came but all were skipped, which can be before the timeout has run
    // out.
    return any;
}

void LoopbackSocket::shutdownReceive()
{
    ::shutdown(fd_, SHUT_RD);
}

}  // namespace bacnet
