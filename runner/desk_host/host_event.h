#pragma once

#include <array>
#include <optional>
#include <set>
#include <string>

#include <json/value.h>

namespace ktohost {

// One fact the desk host observed about one device. The host's lines, the
// --events file and the live page are all made from these.
struct HostEvent {
    enum class Kind {
        DeviceStarted,
        DeviceStopped,
        RecordSent,        // values, collectedAt
        HistorySaved,      // row
        HistoryNotSaved,   // reason
        ExchangeDone,      // object, peer, roundTripSeconds
        ExchangeFailed,    // reason, object, peer, roundTripSeconds
        ThresholdCheck,    // call, detail
        ReportCheck,       // call, detail
        BatchCheck,        // call, detail
        // Of the run, not of one device (no data id):
        OutputBlocked,     // blockedSeconds: standard output has not drained for that long
        OutputDrained,     // blockedSeconds: it drains again after that long
    };

    Kind kind = Kind::DeviceStarted;
    unsigned int dataId = 0;
    double timestamp = 0.0;  // seconds since the epoch, when the host saw it

    std::array<float, 4> values{};
    std::string collectedAt;  // "YYYY-MM-DD HH:MM:SS", empty when invalid
    long long row = 0;
    std::string reason;  // "timeout", "nothing is listening at HOST:PORT", ...
    std::string object;  // "analog-input 3000368"
    std::string peer;    // "HOST:PORT"
    double roundTripSeconds = 0.0;
    std::string call;    // the host call: "CheckThreshold", "CheckAOReport", ...
    std::string detail;  // its arguments in plain words; for RecordSent, the
                         // data id it went under and the record
    std::string label;   // the site file's label of the device; may be empty
    double blockedSeconds = 0.0;
};

// The double that the float's shortest text names, so that 45.66987f is
// written as 45.66987 and not as the float's exact binary value.
double shortestDecimal(float value);

// A reading as every JSON output of ktohost writes it: its shortest decimal
// form, or null for NaN, +Inf and -Inf, which JSON has no number for (the
// metrics and the history dump write them as NaN, +Inf and -Inf).
Json::Value readingJson(float value);

// "record-sent", "exchange-failed", ...: the event's "event" field.
const char* kindName(HostEvent::Kind kind);
// The kind named by an event's "event" field, or nothing.
std::optional<HostEvent::Kind> kindNamed(const std::string& name);
// The kinds of a comma-separated list of names ("record-sent,exchange-failed"),
// or nothing when one of them names no kind.
std::optional<std::set<HostEvent::Kind>> kindsNamed(const std::string& list);

// The event as one JSON object: "event", "time" always, "data_id" for the
// events of a device and "label" for those of a device with a label; the
// fields of its kind besides. Values are the record's floats as their
// shortest decimal form.
Json::Value toJson(const HostEvent& event);

// toJson on one line, without its line end: the form of the --events file.
std::string toJsonLine(const HostEvent& event);
// A JSON value on one line in that same form.
std::string jsonLine(const Json::Value& json);

// Receives every event of a run; called from sampling threads, so it must
// be safe to call from several threads at once.
class HostEventSink {
public:
    virtual ~HostEventSink() = default;
    virtual void onEvent(const HostEvent& event) = 0;
};

}  // namespace ktohost
