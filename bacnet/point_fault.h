#pragma once

#include <chrono>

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
    };
    Kind kind = Kind::None;
    std::chrono::milliseconds delay{0};
    AppTag nonRealType = AppTag::Unsigned;

    static PointFault none();
    static PointFault of(Kind kind);
    static PointFault delayed(std::chrono::milliseconds delay);
    // type is one of Null, Boolean, Unsigned or Enumerated.
    static PointFault nonReal(AppTag type = AppTag::Unsigned);
};

}  // namespace bacnet
