#include "call_events.h"

#include "base/record_view.h"

namespace ktohost {

namespace {

std::string arg(const hostsim::Call& call, std::size_t index)
{
    return index < call.args.size() ? call.args[index] : std::string("?");
}

HostEvent eventOf(HostEvent::Kind kind, unsigned int dataId, const hostsim::Call& call,
                  std::string detail)
{
    HostEvent event;
    event.kind = kind;
    event.dataId = dataId;
    event.call = call.op;
    event.detail = std::move(detail);
    return event;
}

HostEvent recordSent(unsigned int dataId, const hostsim::Call& call)
{
    const auto view = viewRecord(call.bytes.data(), call.bytes.size());
    HostEvent event = eventOf(HostEvent::Kind::RecordSent, dataId, call,
                              arg(call, 0) + ": " +
                                  (view ? describeRecord(*view)
                                        : std::to_string(call.bytes.size()) +
                                              " bytes, not a sensor record"));
    if (view) {
        event.values = view->values;
        event.collectedAt = view->collectedAt;
    }
    return event;
}

}  // namespace

std::optional<HostEvent> eventOfCall(unsigned int dataId, const hostsim::Call& call)
{
    using Kind = HostEvent::Kind;
    using hostsim::Operation;
    switch (call.operation) {
    case Operation::SendSP:
        return recordSent(dataId, call);
    case Operation::CheckThreshold:
        return eventOf(Kind::ThresholdCheck, dataId, call,
                       "signal " + arg(call, 0) + " \"" + arg(call, 1) + "\" value " +
                           arg(call, 2) + " source " + arg(call, 3));
    case Operation::CheckThresholdBool:
        return eventOf(Kind::ThresholdCheck, dataId, call,
                       "level " + arg(call, 0) + " signal " + arg(call, 1) + " alarm " +
                           arg(call, 2) + " value " + arg(call, 3) + " active " + arg(call, 5) +
                           " source " + arg(call, 6) + " message \"" + arg(call, 4) + "\"");
    case Operation::CheckAOReport:
        return eventOf(Kind::ReportCheck, dataId, call,
                       "signal " + arg(call, 0) + " value " + arg(call, 1));
    case Operation::DoBatchCheckThreshold:
        return eventOf(Kind::BatchCheck, dataId, call, arg(call, 0) + " rule(s)");
    default:
        return std::nullopt;
    }
}

std::string objectName(const std::string& objectType, const std::string& instance)
{
    // BACnet's object type 0 is analog-input, the only type the model reads.
    return (objectType == "0" ? std::string("analog-input") : "object-type " + objectType) + " " +
           instance;
}

}  // namespace ktohost
