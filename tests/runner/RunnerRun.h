#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/child_process.h"

namespace runnertest {

using Clock = std::chrono::steady_clock;

struct Line {
    std::string text;
    Clock::time_point at;
};

// One ktohost process with every line it printed so far, each with the
// moment it arrived.
class RunnerRun {
public:
    explicit RunnerRun(const std::vector<std::string>& args, bool withStandardError = false);
    // Its standard error goes to the file at standardErrorPath.
    RunnerRun(const std::vector<std::string>& args, const std::string& standardErrorPath);

    // Reads lines until one satisfies pred; false when the output ended or
    // timeout passed first.
    bool readUntil(const std::function<bool(const std::string&)>& pred,
                   std::chrono::milliseconds timeout);
    // Reads the rest of the output and waits for the exit; the exit code, or
    // nothing when the process did not end within timeout.
    std::optional<int> finish(std::chrono::milliseconds timeout);

    ktohost::ChildProcess& process() { return child_; }
    const std::vector<Line>& lines() const { return lines_; }
    std::vector<std::string> texts() const;
    // The lines without the plug-in's "InitSetting ..." line, which may come
    // after the sampling thread's first line.
    std::vector<std::string> samplingTexts() const;
    // Index of the first line from `from` on that starts with prefix, or -1.
    int find(const std::string& prefix, std::size_t from = 0) const;
    std::size_t count(const std::string& prefix) const;

private:
    ktohost::ChildProcess child_;
    std::vector<Line> lines_;
};

// Index in lines of the first from `from` on that starts with prefix, or -1.
int Find(const std::vector<std::string>& lines, const std::string& prefix, std::size_t from = 0);

// Rows of an SQLite query, every column as text ("NULL" for NULL).
std::vector<std::vector<std::string>> QueryRows(const std::string& path, const std::string& sql);

std::string FileBytes(const std::string& path);

// Every file under dir (recursively, by relative path) with its bytes.
std::map<std::string, std::string> FilesUnder(const std::string& dir);

// Lines of text, each without its line end.
std::vector<std::string> SplitLines(const std::string& text);

// A loopback UDP port where nothing listens, outside the kernel's range of
// ephemeral ports: no socket that binds port 0 (ktohost's own, for one) can
// take it before the test puts a peer there.
std::uint16_t FreeFixedPort();

// The data id's summary line at the end of a run, or empty.
std::string SummaryOf(const RunnerRun& run, unsigned int dataId);

}  // namespace runnertest
