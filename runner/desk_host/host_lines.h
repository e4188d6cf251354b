#pragma once

#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "desk_host/host_event.h"

namespace ktohost {

// Writes "host: TEXT" and a line end as one write, so that it never mixes
// with the plug-in's lines. Flushed at once, unless a HostLineFlusher runs.
void hostLine(const std::string& text);

// While one exists, host lines are not flushed one by one but at most
// 100 ms after they were written, and at its end: for standard output that
// is not a terminal.
class HostLineFlusher {
public:
    HostLineFlusher();
    ~HostLineFlusher();
    HostLineFlusher(const HostLineFlusher&) = delete;
    HostLineFlusher& operator=(const HostLineFlusher&) = delete;

    static constexpr std::chrono::milliseconds kLatency{100};

private:
    void flushWhenWritten();

    std::thread thread_;
};

// The host line of an event, without "host: ", in plain words; nothing for
// events that have no line. With quiet, only failures have a line.
std::optional<std::string> hostLineText(const HostEvent& event, bool quiet);

// Prints each event's host line.
class HostLineSink : public HostEventSink {
public:
    explicit HostLineSink(bool quiet) : quiet_(quiet) {}
    void onEvent(const HostEvent& event) override;

private:
    const bool quiet_;
};

}  // namespace ktohost
