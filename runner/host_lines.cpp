/*
 * Builds the host's text lines and writes them to standard output. describeCall picks the wording
 * by the call's op and takes the values by their position, while recordText decodes the bytes that
 * go with a SendSP. hostLine writes a finished text, whoever made it.
 */
#include "host_lines.h"

#include <iostream>

#include "record_view.h"

namespace ktohost {

namespace {

std::string arg(const hostsim::Call& call, std::size_t index)
{
    // A call with too few arguments still gets its line, with a question mark in the gap.
    return index < call.args.size() ? call.args[index] : std::string("?");
}

std::string recordText(const hostsim::Call& call)
{
    const auto view = viewRecord(call.bytes.data(), call.bytes.size());
    return view ? describeRecord(*view)
                : std::to_string(call.bytes.size()) + " bytes, not a sensor record";
}

}  // namespace

void hostLine(const std::string& text)
{
    std::string line;
    // 7 is the six octets of the prefix and the line end, so the line is built in one allocation.
    line.reserve(text.size() + 7);
    line += "host: ";
    line += text;
    line += '\n';
    std::cout.write(line.data(), static_cast<std::streamsize>(line.size()));
    std::cout.flush();
}

std::optional<std::string> describeCall(unsigned int dataId, const hostsim::Call& call)
{
    const std::string device = "device " + std::to_string(dataId) + " ";
    const std::string& op = call.op;
    if (op == "SendSP")
        return device + "SendSP " + arg(call, 0) + ": " + recordText(call);
    if (op == "CheckThreshold")
        return device + "CheckThreshold signal " + arg(call, 0) + " \"" + arg(call, 1) +
               "\" value " + arg(call, 2) + " source " + arg(call, 3);
    // The message is argument 4 but is printed last, after 5 and 6.
    if (op == "CheckThresholdBool")
        return device + "CheckThresholdBool level " + arg(call, 0) + " signal " + arg(call, 1) +
               " alarm " + arg(call, 2) + " value " + arg(call, 3) + " active " + arg(call, 5) +
               " source " + arg(call, 6) + " message \"" + arg(call, 4) + "\"";
    if (op == "CheckAOReport")
        return device + "CheckAOReport signal " + arg(call, 0) + " value " + arg(call, 1);
    if (op == "DoBatchCheckThreshold")
        return device + "DoBatchCheckThreshold " + arg(call, 0) + " rule(s)";
    return std::nullopt;
}

}  // namespace ktohost
