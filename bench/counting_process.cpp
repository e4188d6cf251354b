/*
 * Runs a child process whose output goes to files and asks it for its round counts by signal.
 * waitForLine and counts both go through nextLine, which polls the output file for a line with a
 * given prefix and throws if the process has ended.
 */
#include "counting_process.h"

#include <signal.h>

#include <cstdio>
#include <stdexcept>
#include <thread>

namespace deskbench {

namespace {

using namespace std::chrono_literals;

constexpr auto kStartLimit = 120s;

}  // namespace

// output_ and errors_ must stay declared before process_ and lines_, which are built from them.
CountingProcess::CountingProcess(const std::vector<std::string>& argv, const std::string& name,
                                 const std::string& workDir)
    : output_(workDir + "/" + name + ".out"),
      errors_(workDir + "/" + name + ".err"),
      process_(argv, output_, errors_),
      lines_(output_),
      name_(name)
{
}

CountingProcess::~CountingProcess()
{
    // Stopped first, so the process is not still writing when its files are removed.
    process_.stop(10s);
    std::remove(output_.c_str());
    std::remove(errors_.c_str());
}

void CountingProcess::waitForLine(const std::string& prefix)
{
    const auto deadline = Clock::now() + kStartLimit;
    while (!nextLine(prefix, deadline)) {
        if (Clock::now() >= deadline) throw std::runtime_error(name_ + " printed no \"" + prefix + "\"");
    }
}

ProcessCpu CountingProcess::counts()
{
    kill(process_.pid(), SIGUSR2);
    const auto line = nextLine("rounds=", Clock::now() + 10s);
    ProcessCpu counts;
    if (!line || std::sscanf(line->c_str(), "rounds=%lu failed=%lu", &counts.rounds, &counts.failed) != 2)
        throw std::runtime_error(name_ + " did not report its rounds");
    return counts;
}

// Keeps the first match of a read; later matches in that read are dropped.
std::optional<std::string> CountingProcess::nextLine(const std::string& prefix, Clock::time_point deadline)
{
    for (;;) {
        std::optional<std::string> found;
        lines_.read([&](const std::string& line) {
            if (!found && line.rfind(prefix, 0) == 0) found = line;
        });
        if (found) return found;
        if (!process_.running()) throw std::runtime_error(name_ + " ended early: " + FileText(errors_));
        if (Clock::now() >= deadline) return std::nullopt;
        std::this_thread::sleep_for(20ms);
    }
}

}  // namespace deskbench
