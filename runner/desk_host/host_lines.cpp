#include "host_lines.h"

#include <iostream>

#include "base/utf8_text.h"

namespace ktohost {

namespace {

// Shared by hostLine and the flusher.
struct Pending {
    std::mutex mutex;
    std::condition_variable written;
    bool flusherRuns = false;
    bool stopping = false;
    bool unflushed = false;
};

Pending& pending()
{
    static Pending state;
    return state;
}

}  // namespace

void hostLine(const std::string& text)
{
    std::string line;
    line.reserve(text.size() + 7);
    line += "host: ";
    line += validUtf8(text);
    line += '\n';
    std::cout.write(line.data(), static_cast<std::streamsize>(line.size()));
    Pending& state = pending();
    {
        std::lock_guard<std::mutex> lock(state.mutex);
        if (state.flusherRuns) {
            if (!state.unflushed) {
                state.unflushed = true;
                state.written.notify_one();
            }
            return;
        }
    }
    std::cout.flush();
}

HostLineFlusher::HostLineFlusher()
{
    Pending& state = pending();
    {
        std::lock_guard<std::mutex> lock(state.mutex);
        state.flusherRuns = true;
        state.stopping = false;
    }
    thread_ = std::thread(&HostLineFlusher::flushWhenWritten, this);
}

HostLineFlusher::~HostLineFlusher()
{
    Pending& state = pending();
    {
        std::lock_guard<std::mutex> lock(state.mutex);
        state.stopping = true;
        state.flusherRuns = false;
    }
    state.written.notify_one();
    thread_.join();
    std::cout.flush();
}

void HostLineFlusher::flushWhenWritten()
{
    Pending& state = pending();
    std::unique_lock<std::mutex> lock(state.mutex);
    for (;;) {
        state.written.wait(lock, [&state] { return state.unflushed || state.stopping; });
        if (state.stopping) return;
        // Lines written in the next moments share this flush.
        state.written.wait_for(lock, kLatency, [&state] { return state.stopping; });
        state.unflushed = false;
        lock.unlock();
        std::cout.flush();
        lock.lock();
    }
}

std::optional<std::string> hostLineText(const HostEvent& event, bool quiet)
{
    const std::string device = "device " + std::to_string(event.dataId) + " ";
    switch (event.kind) {
    case HostEvent::Kind::ExchangeFailed:
        return device + "reading " + event.object + " from " + event.peer + " failed: " +
               event.reason;
    case HostEvent::Kind::HistoryNotSaved:
        return device + "history not saved: " + event.reason;
    default:
        break;
    }
    if (quiet) return std::nullopt;
    switch (event.kind) {
    case HostEvent::Kind::RecordSent:
        return device + "SendSP " + event.detail;
    case HostEvent::Kind::HistorySaved:
        return device + "history saved as row " + std::to_string(event.row);
    case HostEvent::Kind::ThresholdCheck:
    case HostEvent::Kind::ReportCheck:
    case HostEvent::Kind::BatchCheck:
        return device + event.call + " " + event.detail;
    default:
        return std::nullopt;
    }
}

void HostLineSink::onEvent(const HostEvent& event)
{
    if (auto text = hostLineText(event, quiet_)) hostLine(*text);
}

}  // namespace ktohost
