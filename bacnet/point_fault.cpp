#include "point_fault.h"

#include <stdexcept>

namespace bacnet {

PointFault PointFault::none()
{
    return PointFault{};
}

PointFault PointFault::of(Kind kind)
{
    PointFault fault;
    fault.kind = kind;
    return fault;
}

PointFault PointFault::delayed(std::chrono::milliseconds delay)
{
    PointFault fault;
    fault.kind = Kind::Delay;
    fault.delay = delay;
    return fault;
}

PointFault PointFault::nonReal(AppTag type)
{
    if (type != AppTag::Null && type != AppTag::Boolean && type != AppTag::Unsigned &&
        type != AppTag::Enumerated)
        throw std::invalid_argument("non-REAL fault type must be Null, Boolean, Unsigned or Enumerated");
    PointFault fault;
    fault.kind = Kind::NonReal;
    fault.nonRealType = type;
    return fault;
}

}  // namespace bacnet
