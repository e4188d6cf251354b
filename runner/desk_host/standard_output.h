#pragma once

#include <memory>
#include <streambuf>

#include "desk_host/batching_stream_buffer.h"
#include "desk_host/output_watchdog.h"

namespace ktohost {

// While it lives, std::cout writes through a stream buffer of the host's:
// to a terminal, a CountingStreamBuffer that passes every write on at once;
// otherwise a BatchingStreamBuffer on standard output's descriptor, so that
// the lines of many threads cost neither a lock of the C library nor a
// system call each. Create it before any thread that writes to std::cout
// starts, and end it after they ended: the stream's buffer is set only then.
class StandardOutput {
public:
    StandardOutput();
    ~StandardOutput();
    StandardOutput(const StandardOutput&) = delete;
    StandardOutput& operator=(const StandardOutput&) = delete;

    const OutputProgress& progress() const;

    // While it lives nothing happens; at its end, everything written to
    // std::cout so far has reached standard output. For a run that ends
    // while its stop signals are still watched: when nobody reads the
    // output, a second SIGINT can still end the process.
    class DrainedAtEnd {
    public:
        explicit DrainedAtEnd(const StandardOutput& output) : output_(output) {}
        ~DrainedAtEnd() { output_.drain(); }
        DrainedAtEnd(const DrainedAtEnd&) = delete;
        DrainedAtEnd& operator=(const DrainedAtEnd&) = delete;

    private:
        const StandardOutput& output_;
    };

    void drain() const;

private:
    std::streambuf* const previous_;
    std::unique_ptr<CountingStreamBuffer> counting_;
    std::unique_ptr<BatchingStreamBuffer> batching_;
};

}  // namespace ktohost
