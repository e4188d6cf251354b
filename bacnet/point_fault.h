#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "protocol.h"

namespace bacnet {

// What the simulator does wrong when a point is read.
struct PointFault {
    enum class Kind {
        None,           // answers properly
        NoAnswer,       // drops the request
        Delay,          // answers properly after delay
        Error,          // Error PDU device/operational-problem
        Reject,         // Reject PDU parameter-out-of-range
        Abort,          // Abort PDU out-of-resources
        WrongInvokeId,  // answers properly but under another invoke id
        Malformed,      // a Complex-ACK cut short inside the value
        NonReal,        // the value in another application type (nonRealType)
        OutOfService,   // answers properly; out-of-service and its status flag set
        Unreliable,     // answers properly; reliability set, the fault flag set
    };
    Kind kind = Kind::None;
    std::chrono::milliseconds delay{0};
    AppTag nonRealType = AppTag::Unsigned;
    std::uint32_t reliability = kNoFaultDetected;  // of Unreliable

    static PointFault none();
    static PointFault of(Kind kind);
    static PointFault delayed(std::chrono::milliseconds delay);
    // type is one of Null, Boolean, Unsigned or Enumerated.
    static PointFault nonReal(AppTag type = AppTag::Unsigned);
    // Throws std::invalid_argument for no-fault-detected.
    static PointFault unreliable(std::uint32_t reliability);
};

// The kinds by their command-line names: "no-answer", "delay", "error",
// "reject", "abort", "wrong-invoke-id", "malformed", "non-real",
// "out-of-service", "fault" (Unreliable, named with its reliability on the
// command line: "fault:no-sensor"), "none" for None.
const char* faultKindName(PointFault::Kind kind);
std::optional<PointFault::Kind> faultKindNamed(const std::string& name);

// One fault as the command line gives it, [DEVICE:]INSTANCE=KIND[:SECONDS]
// (KIND "fault:RELIABILITY" for Unreliable):
// the device (in the numbering of the tool: ktohost's data id, ktosim's
// device instance; nothing: every device), the point, the fault, and for
// how long after the simulator starts it lasts (nothing: for the whole
// run). A "delay" holds each answer back by kCommandLineDelay; a
// "non-real" answers an Unsigned.
struct PointFaultSetting {
    static constexpr std::chrono::milliseconds kCommandLineDelay{10000};

    std::optional<std::uint32_t> device;
    std::uint32_t instance = 0;
    PointFault fault;
    std::optional<std::chrono::milliseconds> lasts;
};

// Throws std::invalid_argument saying what is wrong with text. The instance
// must be one that the simulator serves; the device is any number, for the
// tool to check.
PointFaultSetting parsePointFaultSetting(const std::string& text);

// "KIND, KIND, ...": the kinds for a help text, "fault:RELIABILITY" last.
std::string faultKindList();

// faultKindList wrapped at 80 columns, each line indented by two blanks.
std::string faultKindsHelp();

// The lines of a help text that say what out-of-service and
// fault:RELIABILITY do, with the reliabilities, wrapped at 80 columns.
std::string pointStateFaultHelp();

}  // namespace bacnet
