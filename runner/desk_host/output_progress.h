#pragma once

#include <cstdint>

namespace ktohost {

// What a stream buffer in front of standard output tells of its writes:
// how many are under way now, and how many finished so far. A write that
// stays under way while none finishes is an output nobody reads.
class OutputProgress {
public:
    virtual ~OutputProgress() = default;
    virtual unsigned int writing() const = 0;
    virtual std::uint64_t done() const = 0;
};

}  // namespace ktohost
