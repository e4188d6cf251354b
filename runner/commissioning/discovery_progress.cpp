/*
 * Keeps count of what a discovery has heard, checked and waits for, and from time to time tells it
 * as one line. The collecting loop reports through collecting and collected, the workers through
 * waiting and checked, all under one mutex. There is no timer: a line is told only when tick is
 * called and one is due.
 */
#include "discovery_progress.h"

#include <cstdio>

namespace ktohost {

namespace {

// A deadline just passed gives a negative duration, shown as 0.0 s.
std::string seconds(std::chrono::steady_clock::duration duration)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.1f s",
                  std::max(0.0, std::chrono::duration<double>(duration).count()));
    return text;
}

std::string devices(std::size_t count)
{
    return std::to_string(count) + (count == 1 ? " device" : " devices");
}

}  // namespace

// due_ is worked out from start_, which must therefore be declared before it.
DiscoveryProgress::DiscoveryProgress(std::function<void(const std::string&)> tell,
                                     std::chrono::milliseconds after,
                                     std::chrono::milliseconds every, std::size_t workers)
    : tell_(std::move(tell)), every_(every), due_(start_ + after), waits_(workers)
{
}

void DiscoveryProgress::collecting(std::size_t heard, Clock::time_point ends)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        heard_ = heard;
        collectingEnds_ = ends;
    }
    // Called after the lock has ended, since tick takes the same mutex.
    tick();
}

void DiscoveryProgress::collected(std::size_t heard)
{
    std::lock_guard<std::mutex> lock(mutex_);
    collecting_ = false;
    heard_ = heard;
}

void DiscoveryProgress::waiting(std::size_t worker, const std::string& device, const std::string& what)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // The clock restarts with each read, so the wait shown is that of one read, not of the whole
    // device.
    waits_.at(worker) = {true, device, what, Clock::now()};
}

void DiscoveryProgress::checked(std::size_t worker)
{
    std::lock_guard<std::mutex> lock(mutex_);
    waits_.at(worker).busy = false;
    ++checked_;
}

void DiscoveryProgress::tick()
{
    if (!tell_) return;
    std::string line;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const auto now = Clock::now();
        if (now < due_) return;
        // Counted from now, so lines missed are not made up for.
        due_ = now + every_;
        line = lineLocked(now);
    }
    // Told outside the lock, so a slow receiver does not hold up the workers.
    tell_(line);
}

// The caller must hold mutex_.
std::string DiscoveryProgress::lineLocked(Clock::time_point now) const
{
    std::size_t inFlight = 0;
    const Wait* longest = nullptr;
    for (const Wait& wait : waits_) {
        if (!wait.busy) continue;
        ++inFlight;
        if (!longest || wait.since < longest->since) longest = &wait;
    }
    std::string line = "discovery: ";
    if (collecting_)
        line += devices(heard_) + " heard, I-Am answers awaited " + seconds(collectingEnds_ - now) +
                " more; ";
    line += std::to_string(checked_) + " of " + devices(heard_) + " checked, " +
            std::to_string(inFlight) + " in flight";
    if (longest)
        line += "; waiting " + seconds(now - longest->since) + " for " + longest->device + ": " +
                longest->what;
    return line;
}

}  // namespace ktohost
