#pragma once

#include <optional>
#include <string>

#include "desk_host/host_event.h"

namespace ktohost {

// Writes "host: TEXT" and a line end to std::cout as one write and
// flushes, so that it never mixes with the plug-in's lines; what a flush
// costs is the stream buffer's matter (see StandardOutput).
void hostLine(const std::string& text);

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
