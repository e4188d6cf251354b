/*
 * Counts the writes passing to a stream buffer and tells when they stall. CountingStreamBuffer
 * holds a Writing for the length of each forwarded call; the watchdog's thread reads counts
 * through OutputProgress at every tick, and report passes a change between flowing and blocked to
 * the sinks, then to standard error. The counts are atomic, so counting a write takes no lock of
 * the watchdog's.
 */
#include "output_watchdog.h"

#include <poll.h>
#include <unistd.h>

#include <cmath>
#include <iostream>
#include <string>

namespace ktohost {

namespace {

using Clock = std::chrono::steady_clock;

double secondsOf(Clock::duration duration)
{
    return std::chrono::duration<double>(duration).count();
}

// One line on standard error, only when it can take it at once: when
// standard error is the same stalled pipe, the event still says it.
void tellStandardError(const std::string& line)
{
    pollfd standardError{STDERR_FILENO, POLLOUT, 0};
    if (poll(&standardError, 1, 0) != 1 || !(standardError.revents & POLLOUT)) return;
    const ssize_t written = ::write(STDERR_FILENO, line.data(), line.size());
    (void)written;
}

}  // namespace

class CountingStreamBuffer::Writing {
public:
    explicit Writing(CountingStreamBuffer& buffer) : buffer_(buffer) { ++buffer_.writing_; }
    ~Writing()
    {
        // Raised before writing_ falls, so at no moment is the write missing from both counts. In
        // a destructor, this also runs when the target throws.
        ++buffer_.done_;
        --buffer_.writing_;
    }
    Writing(const Writing&) = delete;
    Writing& operator=(const Writing&) = delete;

private:
    CountingStreamBuffer& buffer_;
};

CountingStreamBuffer::int_type CountingStreamBuffer::overflow(int_type c)
{
    const Writing writing(*this);
    // End of file as the argument means a flush without a character; 0 reports success because it
    // differs from eof, and c, which is eof here, reports failure.
    if (traits_type::eq_int_type(c, traits_type::eof())) return target_.pubsync() == 0 ? 0 : c;
    return target_.sputc(traits_type::to_char_type(c));
}

std::streamsize CountingStreamBuffer::xsputn(const char* text, std::streamsize count)
{
    const Writing writing(*this);
    return target_.sputn(text, count);
}

int CountingStreamBuffer::sync()
{
    const Writing writing(*this);
    return target_.pubsync();
}

// Members are initialised in the order the class declares them: thread_ is last, so watch starts
// with the mutex, the condition and stopping_ ready.
OutputWatchdog::OutputWatchdog(const OutputProgress& output, std::vector<HostEventSink*> sinks,
                               std::chrono::milliseconds after)
    : sinks_(std::move(sinks)), after_(after), counts_(output),
      thread_(&OutputWatchdog::watch, this)
{
}

OutputWatchdog::~OutputWatchdog()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    thread_.join();
}

void OutputWatchdog::watch()
{
    // By default 5000 / 4 = 1250 ms is cut to 250 ms, so a stall is normally told within about a
    // quarter of a second of reaching after_.
    const auto tick = std::min<std::chrono::milliseconds>(after_ / 4, std::chrono::milliseconds(250));
    std::uint64_t lastDone = counts_.done();
    auto progressAt = Clock::now();
    bool blocked = false;
    std::unique_lock<std::mutex> lock(mutex_);
    while (!wake_.wait_for(lock, tick, [this] { return stopping_; })) {
        const auto now = Clock::now();
        const std::uint64_t done = counts_.done();
        // No write under way counts as progress, so an idle program is not taken for a blocked
        // one.
        if (done != lastDone || counts_.writing() == 0) {
            // progressAt has stood still since before the stall: last progress at 10 s and the
            // next seen at 32 s report 22 s.
            if (blocked) report(HostEvent::Kind::OutputDrained, now - progressAt);
            blocked = false;
            lastDone = done;
            progressAt = now;
        } else if (!blocked && now - progressAt >= after_) {
            blocked = true;
            report(HostEvent::Kind::OutputBlocked, now - progressAt);
        }
    }
}

void OutputWatchdog::report(HostEvent::Kind kind, Clock::duration blocked)
{
    HostEvent event;
    event.kind = kind;
    event.timestamp =
        std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    event.blockedSeconds = secondsOf(blocked);
    for (HostEventSink* sink : sinks_) sink->onEvent(event);
    const std::string seconds = std::to_string(std::lround(event.blockedSeconds)) + " s";
    if (kind == HostEvent::Kind::OutputBlocked)
        tellStandardError("ktohost: standard output has not drained for " + seconds +
                          "; the plug-in writes its lines on its sampling threads, so no device "
                          "samples until the output is read\n");
    else
        tellStandardError("ktohost: standard output drains again, after " + seconds + "\n");
}

}  // namespace ktohost
