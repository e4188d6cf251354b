/*
 * Swaps the stream buffer of std::cout for a counting or a batching one, by whether standard
 * output is a terminal, and puts the old one back at the end.
 */
#include "standard_output.h"

#include <unistd.h>

#include <cstdio>
#include <iostream>

namespace ktohost {

StandardOutput::StandardOutput() : previous_(std::cout.rdbuf())
{
    std::cout.flush();
    std::fflush(stdout);
    if (isatty(STDOUT_FILENO)) {
        counting_ = std::make_unique<CountingStreamBuffer>(*previous_);
        std::cout.rdbuf(counting_.get());
    } else {
        batching_ = std::make_unique<BatchingStreamBuffer>(STDOUT_FILENO);
        std::cout.rdbuf(batching_.get());
    }
}

// The batching buffer writes the rest as it ends.
StandardOutput::~StandardOutput()
{
    // Runs before the members are destroyed, so std::cout is not left pointing at a dead buffer.
    std::cout.rdbuf(previous_);
}

void StandardOutput::drain() const
{
    std::cout.flush();
    if (batching_) batching_->drain();
}

const OutputProgress& StandardOutput::progress() const
{
    if (batching_) return *batching_;
    return *counting_;
}

}  // namespace ktohost
