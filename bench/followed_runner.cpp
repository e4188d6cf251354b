/*
 * Starts one ktohost process with its output going to files and turns that output into a RoundLog
 * by polling. The constructor removes the old history file and launches the process;
 * waitForStart() and followUntil() then read the output about every 100 ms and hand each line to
 * the log. Nothing reads between those calls, so a caller must keep following for the line times
 * to stay close to the real ones. The destructor calls stop() before it removes the files.
 */
#include "followed_runner.h"

#include <cstdio>
#include <stdexcept>
#include <thread>
#include <vector>

namespace deskbench {

namespace {

using namespace std::chrono_literals;

constexpr auto kReadEvery = 100ms;

std::vector<std::string> RunnerArguments(const std::string& ktohost, unsigned int devices,
                                         const std::string& peer, const std::string& history)
{
    std::vector<std::string> argv{ktohost, "--devices", std::to_string(devices), "--history", history};
    if (!peer.empty()) {
        argv.push_back("--peer");
        argv.push_back(peer);
    }
    return argv;
}

std::string Removed(const std::string& path)
{
    // The result is ignored, so a file that does not exist is no error. Called from the
    // initialiser list, this clears the history before process_ starts.
    std::remove(path.c_str());
    return path;
}

}  // namespace

FollowedRunner::FollowedRunner(const RunnerSetup& setup, unsigned int devices,
                               const std::string& peer, const std::string& name)
    : output_(setup.workDir + "/" + name + ".out"),
      errors_(setup.workDir + "/" + name + ".err"),
      history_(Removed(setup.workDir + "/" + name + ".db")),
      devices_(devices),
      launched_(Clock::now()),
      process_(RunnerArguments(setup.ktohost, devices, peer, history_), output_, errors_),
      lines_(output_),
      log_(devices)
{
}

FollowedRunner::~FollowedRunner()
{
    stop();
    for (const auto& path : {output_, errors_, history_, history_ + "-wal", history_ + "-shm"})
        std::remove(path.c_str());
}

void FollowedRunner::readOutput()
{
    // One stamp serves the whole read: lines that came in during the last sleep share it and may
    // be some 100 ms late.
    const auto now = Clock::now();
    lines_.read([this, now](const std::string& line) { log_.see(line, now); });
}

void FollowedRunner::ended()
{
    throw std::runtime_error("ktohost with " + std::to_string(devices_) + " device(s) ended early: " +
                             FileText(errors_));
}

FollowedRunner::Clock::duration FollowedRunner::waitForStart(std::chrono::seconds limit)
{
    const auto deadline = Clock::now() + limit;
    for (;;) {
        readOutput();
        // Tested before running(), so a runner that started every device and then exited still
        // yields its start time.
        if (log_.started() == devices_) return log_.lastStart() - launched_;
        if (!process_.running()) ended();
        if (Clock::now() > deadline)
            throw std::runtime_error(std::to_string(log_.started()) + " of " + std::to_string(devices_) +
                                     " devices started within " + std::to_string(limit.count()) + " s");
        std::this_thread::sleep_for(kReadEvery);
    }
}

void FollowedRunner::followUntil(Clock::time_point then)
{
    for (;;) {
        readOutput();
        if (!process_.running()) ended();
        const auto now = Clock::now();
        if (now >= then) return;
        // The last sleep is cut to what is left: 30 ms before the end it sleeps 30 ms, not 100.
        std::this_thread::sleep_for(std::min<Clock::duration>(kReadEvery, then - now));
    }
}

FollowedRunner::Stop FollowedRunner::stop()
{
    const auto from = Clock::now();
    const auto code = process_.stop(60s);
    return {std::chrono::duration<double>(Clock::now() - from).count(), code ? *code : -1};
}

}  // namespace deskbench
