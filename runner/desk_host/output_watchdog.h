#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <streambuf>
#include <thread>
#include <vector>

#include "desk_host/host_event.h"
#include "desk_host/output_progress.h"

namespace ktohost {

// A stream buffer in front of another that keeps no characters of its own
// and counts the writes passing through it: those under way and those
// done. Every write reaches the buffer behind it as it came, so a line the
// plug-in writes whole is still written whole.
class CountingStreamBuffer : public std::streambuf, public OutputProgress {
public:
    explicit CountingStreamBuffer(std::streambuf& target) : target_(target) {}
    std::streambuf& target() const { return target_; }

    unsigned int writing() const override { return writing_.load(); }
    std::uint64_t done() const override { return done_.load(); }

protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* text, std::streamsize count) override;
    int sync() override;

private:
    class Writing;

    std::streambuf& target_;
    std::atomic<unsigned int> writing_{0};
    std::atomic<std::uint64_t> done_{0};
};

// Watches standard output while it lives. The plug-in writes its lines on
// its sampling threads, as a host lets it: when nobody reads the output
// (a paused pager, a stopped pipe reader), those threads wait in their
// write and no device samples. When a write to std::cout has been under
// way for `after` without any write finishing, the watchdog says so once on
// standard error and as an output-blocked event, and again (output-drained)
// once writes finish again. Its own words never go to standard output.
class OutputWatchdog {
public:
    static constexpr std::chrono::milliseconds kDefaultAfter{5000};

    // Watches the writes that output counts. output and the sinks must
    // outlive it.
    OutputWatchdog(const OutputProgress& output, std::vector<HostEventSink*> sinks,
                   std::chrono::milliseconds after = kDefaultAfter);
    ~OutputWatchdog();
    OutputWatchdog(const OutputWatchdog&) = delete;
    OutputWatchdog& operator=(const OutputWatchdog&) = delete;

private:
    void watch();
    void report(HostEvent::Kind kind, std::chrono::steady_clock::duration blocked);

    const std::vector<HostEventSink*> sinks_;
    const std::chrono::milliseconds after_;
    const OutputProgress& counts_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace ktohost
