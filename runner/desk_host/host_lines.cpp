/*
 * Words host events as plain text lines on std::cout. HostLineSink passes each event to
 * hostLineText, which returns a text or nothing, and hostLine adds the prefix and the line end and
 * writes it. Calls share nothing but std::cout and the constant quiet_.
 */
#include "host_lines.h"

#include <iostream>

#include "base/utf8_text.h"

namespace ktohost {

void hostLine(const std::string& text)
{
    std::string line;
    // Six characters of "host: " and one line end.
    line.reserve(text.size() + 7);
    line += "host: ";
    line += validUtf8(text);
    line += '\n';
    std::cout.write(line.data(), static_cast<std::streamsize>(line.size()));
    std::cout.flush();
}

std::optional<std::string> hostLineText(const HostEvent& event, bool quiet)
{
    switch (event.kind) {
    case HostEvent::Kind::ExchangeDone:
    case HostEvent::Kind::DeviceStarted:
    case HostEvent::Kind::DeviceStopped:
    case HostEvent::Kind::OutputBlocked:
    case HostEvent::Kind::OutputDrained:
        // Most events of a round have no line: they cost no text.
        return std::nullopt;
    default:
        break;
    }
    const std::string device = "device " + std::to_string(event.dataId) + " ";
    // Failures are worded before quiet is looked at, so they are printed either way.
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
        // Device 3 and row 12 give "device 3 history saved as row 12".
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
