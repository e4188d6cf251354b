/*
 * Serves HTTP connections with one receiving thread and a set of workers. The receiver polls the
 * connections that wait for a request and passes each whole request through ready_ to a worker; a
 * connection that stays open comes back through incoming_, with a signal on wake_. A connection
 * has one owner at a time, so its own fields need no lock; mutex_ guards the two queues, busy_ and
 * stopping_.
 */
#include "http_connections.h"

#include <malloc.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "connection_stream.h"

namespace ktohost::web {

namespace {

using namespace std::chrono_literals;

// How long a refused request's remaining bytes are read and dropped, so
// that the client sees the answer before the connection ends.
constexpr auto kDrain = 1000ms;

// An answer at least this large leaves its worker's allocator holding the
// memory it was built in (each thread has an arena of its own): it goes back
// to the system after such an answer.
constexpr std::size_t kReturnMemoryAfter = 256 * 1024;

// Non-blocking, so that reading the counter back cannot hold up the receiving loop.
int eventFd()
{
    const int fd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (fd < 0) throw std::system_error(errno, std::generic_category(), "eventfd");
    return fd;
}

// Signals add up in one counter, so several before a read wake the receiver once. stop_ is not
// read here and stays readable once signalled.
void signal(int fd)
{
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(fd, &one, sizeof one);
}

const char* statusText(int status)
{
    switch (status) {
    case 400: return "Bad Request";
    case 408: return "Request Timeout";
    case 411: return "Length Required";
    case 413: return "Payload Too Large";
    case 414: return "URI Too Long";
    case 431: return "Request Header Fields Too Large";
    default: return "Error";
    }
}

}  // namespace

HttpConnections::HttpConnections(const HttpLimits& limits, Answer answer)
    : limits_(limits), answer_(std::move(answer)), wake_(eventFd()), stop_(eventFd())
{
}

HttpConnections::~HttpConnections()
{
    // The threads must be joined before the descriptors they poll are closed. A second stop finds
    // no threads and empty queues.
    stop();
    ::close(wake_);
    ::close(stop_);
}

void HttpConnections::start()
{
    threads_.emplace_back([this] { receive(); });
    for (std::size_t i = 0; i < limits_.workers; ++i) threads_.emplace_back([this] { work(); });
}

void HttpConnections::admit(int socket)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Takes over the socket in either case: -1 marks it as handed to the queue, and after
        // stopping it is closed below.
        if (!stopping_) {
            incoming_.push_back(std::make_unique<Connection>(socket, limits_));
            socket = -1;
        }
    }
    if (socket >= 0) ::close(socket);
    signal(wake_);
}

void HttpConnections::stop()
{
    {
        // Set under the lock, or a worker that has just tested its condition could go to sleep
        // after the notification and never wake.
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    signal(stop_);
    readyChanged_.notify_all();
    for (auto& thread : threads_) thread.join();
    threads_.clear();
    // No lock is needed: the threads are gone, and admit queues nothing once stopping_ is set.
    for (auto* queue : {&incoming_, &ready_})
        for (auto& connection : *queue) close(*connection);
    incoming_.clear();
    ready_.clear();
}

void HttpConnections::close(Connection& connection)
{
    ::shutdown(connection.socket, SHUT_RDWR);
    ::close(connection.socket);
}

HttpConnections::Clock::time_point HttpConnections::deadline(const Connection& connection) const
{
    // The order matters: a drain overrides the request's deadline, which overrides the idle one. A
    // request is timed from its first bytes, so later bytes do not extend it.
    if (connection.drainUntil) return *connection.drainUntil;
    if (connection.started) return *connection.started + limits_.requestDeadline;
    return connection.idleSince + limits_.idleTimeout;
}

void HttpConnections::refuse(Connection& connection, int status, const std::string& reason)
{
    const std::string body = "{\"error\":\"" + reason + "\"}";
    const std::string answer = "HTTP/1.1 " + std::to_string(status) + " " + statusText(status) +
                               "\r\nContent-Type: application/json\r\nContent-Length: " +
                               std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
    // Into the socket's empty send buffer: a client that does not read
    // loses the answer, never holds the thread.
    [[maybe_unused]] const ssize_t sent =
        ::send(connection.socket, answer.data(), answer.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    ::shutdown(connection.socket, SHUT_WR);
    // The connection stays with the receiver, which reads on and drops the input. Closing with
    // unread bytes would make TCP send a reset, which can cost the client the answer.
    connection.received.clear();
    connection.drainUntil = Clock::now() + kDrain;
}

HttpConnections::Next HttpConnections::examine(Connection& connection)
{
    // Also called for connections a worker gave back, whose buffer may already hold the next
    // request.
    if (connection.received.empty()) return Next::Wait;
    if (!connection.started) connection.started = Clock::now();
    switch (connection.head.scan(connection.received)) {
    case RequestHead::State::Incomplete: return Next::Wait;
    case RequestHead::State::Complete: return Next::Answer;
    case RequestHead::State::Refused: refuse(connection, connection.head.status(), connection.head.reason());
    }
    return Next::Wait;
}

HttpConnections::Next HttpConnections::readFrom(Connection& connection)
{
    char buffer[16384];
    const ssize_t got = ::recv(connection.socket, buffer, sizeof buffer, MSG_DONTWAIT);
    if (got < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR ? Next::Wait : Next::Close;
    if (got == 0) return Next::Close;
    // Tested only after recv, so that a draining connection's bytes are consumed and its end is
    // noticed.
    if (connection.drainUntil) return Next::Wait;
    connection.received.append(buffer, static_cast<std::size_t>(got));
    return examine(connection);
}

HttpConnections::Next HttpConnections::expire(Connection& connection, Clock::time_point now)
{
    if (now < deadline(connection)) return Next::Wait;
    // An idle or drained connection closes without a word; one with a request under way gets a 408
    // and then its own drain time.
    if (connection.drainUntil || !connection.started) return Next::Close;
    refuse(connection, 408,
           "a request must come whole within " + std::to_string(limits_.requestDeadline.count()) + " ms");
    return Next::Wait;
}

void HttpConnections::receive()
{
    std::vector<Held> held;
    std::vector<pollfd> watched;
    for (;;) {
        std::deque<Held> arrived;
        std::size_t busy = 0;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (stopping_) break;
            arrived.swap(incoming_);
            busy = busy_;
        }
        // Examined before the poll: bytes already in the buffer do not make the socket readable
        // again.
        for (auto& connection : arrived) {
            const Next next = examine(*connection);
            if (next == Next::Answer) answerOne(std::move(connection));
            else held.push_back(std::move(connection));
        }
        // Room for the newest: the connection idle the longest goes.
        while (!held.empty() && held.size() + busy > limits_.maxConnections) {
            // Connections with the workers count towards the limit but are not dropped: with a
            // limit of 100, 10 busy and 92 held, two held ones go.
            const auto idlest = std::min_element(held.begin(), held.end(), [](const Held& a, const Held& b) {
                return a->idleSince < b->idleSince;
            });
            close(**idlest);
            held.erase(idlest);
        }

        const auto now = Clock::now();
        auto soonest = now + limits_.idleTimeout;
        watched.assign({{wake_, POLLIN, 0}, {stop_, POLLIN, 0}});
        for (const auto& connection : held) {
            watched.push_back({connection->socket, POLLIN, 0});
            soonest = std::min(soonest, deadline(*connection));
        }
        // Rounded up, since 0.4 ms cut to 0 would spin until the deadline. The lower bound of zero
        // matters because poll takes a negative timeout as no timeout.
        const auto wait = std::chrono::ceil<std::chrono::milliseconds>(std::max(soonest - now, Clock::duration{}));
        // A failed wait (a signal) is only a shorter one.
        if (::poll(watched.data(), watched.size(), static_cast<int>(wait.count())) < 0) continue;
        // The counter is cleared before the next pass takes incoming_, and senders queue before
        // they signal, so a connection queued in between still wakes the next poll.
        if (watched[0].revents) {
            std::uint64_t count;
            [[maybe_unused]] const ssize_t got = ::read(wake_, &count, sizeof count);
        }

        const auto later = Clock::now();
        std::vector<Held> kept;
        for (std::size_t i = 0; i < held.size(); ++i) {
            Held& connection = held[i];
            // watched has wake_ and stop_ in front, hence i + 2; held must not change between
            // filling watched and this loop.
            const Next next = watched[i + 2].revents ? readFrom(*connection) : expire(*connection, later);
            if (next == Next::Answer) answerOne(std::move(connection));
            else if (next == Next::Close) close(*connection);
            else kept.push_back(std::move(connection));
        }
        held.swap(kept);
    }
    for (auto& connection : held) close(*connection);
}

void HttpConnections::answerOne(Held connection)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ready_.push_back(std::move(connection));
        // Counted from queueing, not from when a worker takes it, so that waiting requests also
        // fill the connection limit.
        ++busy_;
    }
    readyChanged_.notify_one();
}

void HttpConnections::work()
{
    for (;;) {
        Held connection;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            readyChanged_.wait(lock, [this] { return stopping_ || !ready_.empty(); });
            // Requests still in ready_ are left for stop to close.
            if (stopping_) return;
            connection = std::move(ready_.front());
            ready_.pop_front();
        }
        const std::size_t size = connection->head.size();
        const std::string request = connection->received.substr(0, size);
        ConnectionStream stream(connection->socket, request, stop_, limits_.writeStall);
        const bool last = ++connection->answered >= limits_.maxRequestsPerConnection;
        bool closed = false;
        const bool kept = answer_(stream, last, closed) && !closed && !last;
        if (stream.written() >= kReturnMemoryAfter) ::malloc_trim(0);

        // Only the answered request is cut off; bytes the client sent ahead stay as the start of
        // the next one.
        connection->received.erase(0, size);
        connection->head = RequestHead(limits_);
        connection->started.reset();
        connection->idleSince = Clock::now();
        {
            std::lock_guard<std::mutex> lock(mutex_);
            --busy_;
            // In the same locked step as the decrement, so that the connection is not missing from
            // the receiver's count. The move leaves connection null, which the test below uses to
            // choose between closing and waking the receiver.
            if (kept && !stopping_) incoming_.push_back(std::move(connection));
        }
        if (connection) close(*connection);
        else signal(wake_);
    }
}

}  // namespace ktohost::web
