/*
 * Translates a call that a device makes into the host into a HostEvent with a readable detail
 * text. eventOfCall picks a builder by the call's operation; each builder joins the call's
 * arguments by position and lets eventOf fill the fields common to all kinds. Only a sent record
 * also carries values and a collection time. No state is kept, so calls from several threads do
 * not disturb each other here.
 */
#include "call_events.h"

#include "base/record_view.h"

namespace ktohost {

namespace {

// A missing argument shows as "?", so a call with fewer arguments than a builder names still gives
// a line and no read past the end.
std::string arg(const hostsim::Call& call, std::size_t index)
{
    return index < call.args.size() ? call.args[index] : std::string("?");
}

// Leaves values and collectedAt as HostEvent sets them; recordSent fills them in afterwards.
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

// Each kind of event is built by a function of its own, not inlined: the
// texts of all of them would otherwise share one frame on every device's
// sampling thread, a page deeper than the round needs.
#define KTO_OWN_FRAME __attribute__((noinline))

KTO_OWN_FRAME HostEvent recordSent(unsigned int dataId, const hostsim::Call& call)
{
    // view is empty when the bytes are not a sensor record. The event is still sent then, with the
    // byte count in its detail and no values.
    const auto view = viewRecord(call.bytes.data(), call.bytes.size());
    std::string detail = arg(call, 0);
    detail += ": ";
    if (view) {
        appendRecordText(detail, *view);
    } else {
        detail += std::to_string(call.bytes.size());
        detail += " bytes, not a sensor record";
    }
    HostEvent event = eventOf(HostEvent::Kind::RecordSent, dataId, call, std::move(detail));
    if (view) {
        event.values = view->values;
        event.collectedAt = view->collectedAt;
    }
    return event;
}

KTO_OWN_FRAME HostEvent thresholdCheck(unsigned int dataId, const hostsim::Call& call)
{
    return eventOf(HostEvent::Kind::ThresholdCheck, dataId, call,
                   "signal " + arg(call, 0) + " \"" + arg(call, 1) + "\" value " + arg(call, 2) +
                       " source " + arg(call, 3));
}

// Shares its kind with thresholdCheck, so event.call is what tells the two apart. The message is
// argument 4 but is printed last, which keeps free text from splitting the short fields.
KTO_OWN_FRAME HostEvent boolThresholdCheck(unsigned int dataId, const hostsim::Call& call)
{
    return eventOf(HostEvent::Kind::ThresholdCheck, dataId, call,
                   "level " + arg(call, 0) + " signal " + arg(call, 1) + " alarm " + arg(call, 2) +
                       " value " + arg(call, 3) + " active " + arg(call, 5) + " source " +
                       arg(call, 6) + " message \"" + arg(call, 4) + "\"");
}

KTO_OWN_FRAME HostEvent reportCheck(unsigned int dataId, const hostsim::Call& call)
{
    return eventOf(HostEvent::Kind::ReportCheck, dataId, call,
                   "signal " + arg(call, 0) + " value " + arg(call, 1));
}

KTO_OWN_FRAME HostEvent batchCheck(unsigned int dataId, const hostsim::Call& call)
{
    // The call's first argument is printed as the number of rules: "3" gives "3 rule(s)".
    std::string detail = arg(call, 0);
    detail += " rule(s)";
    return eventOf(HostEvent::Kind::BatchCheck, dataId, call, std::move(detail));
}

}  // namespace

std::optional<HostEvent> eventOfCall(unsigned int dataId, const hostsim::Call& call)
{
    using hostsim::Operation;
    switch (call.operation) {
    case Operation::SendSP:
        return recordSent(dataId, call);
    case Operation::CheckThreshold:
        return thresholdCheck(dataId, call);
    case Operation::CheckThresholdBool:
        return boolThresholdCheck(dataId, call);
    case Operation::CheckAOReport:
        return reportCheck(dataId, call);
    case Operation::DoBatchCheckThreshold:
        return batchCheck(dataId, call);
    // Other operations make no event, and the caller gets an empty optional. A new operation needs
    // a case here to be seen.
    default:
        return std::nullopt;
    }
}

// Types "0" and "8" with instance "2" give "analog-input 2" and "object-type 8 2". The type is
// compared as text, so "00" would not count as analog-input.
std::string objectName(const std::string& objectType, const std::string& instance)
{
    // BACnet's object type 0 is analog-input, the only type the model reads.
    return (objectType == "0" ? std::string("analog-input") : "object-type " + objectType) + " " +
           instance;
}

}  // namespace ktohost
