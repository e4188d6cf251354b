/*
 * Gives host events their JSON form, and their kinds names that can be read back. An event goes
 * through toJson, which picks the fields by kind, and then through jsonLine, which writes one line
 * and repairs its UTF-8. kindName is the single table of names: toJson writes from it, and
 * kindNamed and kindsNamed search it, so the two directions cannot drift apart. Only the writer of
 * each thread outlives a call.
 */
#include "host_event.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <sstream>

#include <json/writer.h>

#include "base/utf8_text.h"

namespace ktohost {

double shortestDecimal(float value)
{
    char text[32];
    // Without a format or precision, to_chars gives the fewest digits that read back as the same
    // float. It writes no terminator, so one of the 32 octets is held back for it.
    const auto result = std::to_chars(text, text + sizeof text - 1, value);
    *result.ptr = '\0';
    return std::strtod(text, nullptr);
}

Json::Value readingJson(float value)
{
    return std::isfinite(value) ? Json::Value(shortestDecimal(value)) : Json::Value();
}

const char* kindName(HostEvent::Kind kind)
{
    switch (kind) {
    case HostEvent::Kind::DeviceStarted: return "device-started";
    case HostEvent::Kind::DeviceStopped: return "device-stopped";
    case HostEvent::Kind::RecordSent: return "record-sent";
    case HostEvent::Kind::HistorySaved: return "history-saved";
    case HostEvent::Kind::HistoryNotSaved: return "history-not-saved";
    case HostEvent::Kind::ExchangeDone: return "exchange-done";
    case HostEvent::Kind::ExchangeFailed: return "exchange-failed";
    case HostEvent::Kind::ThresholdCheck: return "threshold-check";
    case HostEvent::Kind::ReportCheck: return "report-check";
    case HostEvent::Kind::BatchCheck: return "batch-check";
    case HostEvent::Kind::OutputBlocked: return "output-blocked";
    case HostEvent::Kind::OutputDrained: return "output-drained";
    }
    // kindNamed takes this text as the end of the kinds, so a kind added without a case above
    // would also hide those numbered after it.
    return "unknown";
}

std::optional<HostEvent::Kind> kindNamed(const std::string& name)
{
    // The kinds are numbered from 0; the first number without a name ends them.
    for (int i = 0;; ++i) {
        const auto kind = static_cast<HostEvent::Kind>(i);
        const std::string known = kindName(kind);
        // Tested before the match, so the text "unknown" names no kind itself. The last kind is
        // number 11, and 12 ends the search.
        if (known == "unknown") return std::nullopt;
        if (name == known) return kind;
    }
}

std::optional<std::set<HostEvent::Kind>> kindsNamed(const std::string& list)
{
    std::set<HostEvent::Kind> kinds;
    std::size_t start = 0;
    for (;;) {
        // For "record-sent,exchange-failed" the comma is at 11: the first name is the 11
        // characters from 0, the next starts at 12, and with no comma left npos takes the rest.
        const std::size_t comma = list.find(',', start);
        const auto kind =
            kindNamed(list.substr(start, comma == std::string::npos ? comma : comma - start));
        // An empty name matches nothing, so an empty list, a doubled comma or one at the end
        // refuses the whole list.
        if (!kind) return std::nullopt;
        kinds.insert(*kind);
        if (comma == std::string::npos) return kinds;
        start = comma + 1;
    }
}

Json::Value toJson(const HostEvent& event)
{
    Json::Value json(Json::objectValue);
    json["event"] = kindName(event.kind);
    const bool ofTheRun =
        event.kind == HostEvent::Kind::OutputBlocked || event.kind == HostEvent::Kind::OutputDrained;
    if (!ofTheRun) json["data_id"] = event.dataId;
    if (!event.label.empty()) json["label"] = event.label;
    json["time"] = event.timestamp;
    switch (event.kind) {
    case HostEvent::Kind::DeviceStarted:
    case HostEvent::Kind::DeviceStopped:
        break;
    case HostEvent::Kind::RecordSent: {
        Json::Value values(Json::arrayValue);
        // NaN or an infinity is appended as null rather than left out, so each reading keeps its
        // position among the four.
        for (const float value : event.values) values.append(readingJson(value));
        json["values"] = values;
        json["collected_at"] = event.collectedAt;
        break;
    }
    case HostEvent::Kind::HistorySaved:
        json["row"] = static_cast<Json::Int64>(event.row);
        break;
    case HostEvent::Kind::HistoryNotSaved:
        json["reason"] = event.reason;
        break;
    case HostEvent::Kind::ExchangeFailed:
        json["reason"] = event.reason;
        [[fallthrough]];
    case HostEvent::Kind::ExchangeDone:
        json["object"] = event.object;
        json["peer"] = event.peer;
        json["round_trip_s"] = event.roundTripSeconds;
        break;
    case HostEvent::Kind::ThresholdCheck:
    case HostEvent::Kind::ReportCheck:
    case HostEvent::Kind::BatchCheck:
        json["call"] = event.call;
        json["detail"] = event.detail;
        break;
    case HostEvent::Kind::OutputBlocked:
    case HostEvent::Kind::OutputDrained:
        json["blocked_s"] = event.blockedSeconds;
        break;
    }
    return json;
}

std::string jsonLine(const Json::Value& json)
{
    // A writer per thread: building one costs more than writing an event.
    thread_local const std::unique_ptr<Json::StreamWriter> writer = [] {
        Json::StreamWriterBuilder builder;
        // An empty indentation also drops the line breaks between members, and those inside texts
        // are escaped, so the result is one line.
        builder["indentation"] = "";
        // Enough for a float's shortest text and for the time to the microsecond.
        builder["precision"] = 16;
        // Texts as they are, made valid UTF-8 below by the one rule of all
        // outputs (the writer's own decoding would take a broken sequence
        // and the octets after it for one character).
        builder["emitUTF8"] = true;
        return std::unique_ptr<Json::StreamWriter>(builder.newStreamWriter());
    }();
    std::ostringstream out;
    writer->write(json, &out);
    return validUtf8(out.str());
}

std::string toJsonLine(const HostEvent& event)
{
    return jsonLine(toJson(event));
}

}  // namespace ktohost
