// Standard output that nobody reads, as ktohost meets it: the plug-in's
// sampling threads wait in their writes, and the runner says so.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <thread>

#include <gtest/gtest.h>

#include "RunnerRun.h"
#include "support/TempWorkDir.h"

namespace {

using namespace std::chrono_literals;
using runnertest::RunnerRun;

// Waits up to timeout for text in the file at path, doing step meanwhile.
bool AppearsIn(const std::string& path, const std::string& text, std::chrono::seconds timeout,
               const std::function<void()>& step)
{
    const auto deadline = runnertest::Clock::now() + timeout;
    while (runnertest::Clock::now() < deadline) {
        if (runnertest::FileBytes(path).find(text) != std::string::npos) return true;
        step();
    }
    return false;
}

// The answer to GET path on 127.0.0.1:port, headers included.
std::string HttpGet(unsigned int port, const std::string& path)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    std::string answer;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        const std::string request = "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
        if (::write(fd, request.data(), request.size()) == static_cast<ssize_t>(request.size())) {
            char buffer[4096];
            for (ssize_t got; (got = ::read(fd, buffer, sizeof buffer)) > 0;) answer.append(buffer, got);
        }
    }
    ::close(fd);
    return answer;
}

}  // namespace

// Gives the run's output the smallest pipe, which its rounds soon fill once
// nobody reads. The pipe shrinks only when what it holds fits: read until
// it does.
bool ShrinkOutputPipe(RunnerRun& run)
{
    const auto deadline = runnertest::Clock::now() + 20s;
    while (runnertest::Clock::now() < deadline) {
        if (fcntl(run.process().output(), F_SETPIPE_SZ, 4096) == 4096) return true;
        run.readUntil([](const std::string&) { return false; }, 10ms);
    }
    return false;
}

TEST(OutputWatchdog, StandardOutputThatDoesNotDrainIsReportedAndSoIsItsDrain)
{
    testsupport::TempWorkDir dir;
    const std::string errors = dir.path() + "/stderr.txt";
    RunnerRun run({"--devices", "20", "--sim-at", "15", "--history", "h.db", "--events", "e.jsonl",
                   "--http", "0"},
                  errors);
    const std::string pageLine = "host: live page at http://127.0.0.1:";
    ASSERT_TRUE(run.readUntil([&](const std::string& line) { return line.rfind(pageLine, 0) == 0; }, 20s));
    const unsigned int port = std::stoul(run.lines().back().text.substr(pageLine.size()));
    ASSERT_TRUE(ShrinkOutputPipe(run));

    const auto idle = [] { std::this_thread::sleep_for(100ms); };
    ASSERT_TRUE(AppearsIn(errors, "ktohost: standard output has not drained for 5 s; the plug-in "
                                  "writes its lines on its sampling threads, so no device samples "
                                  "until the output is read\n", 30s, idle))
        << runnertest::FileBytes(errors);
    EXPECT_NE(std::string::npos, HttpGet(port, "/metrics").find("\nktohost_output_blocked 1\n"));

    const auto read = [&run] { run.readUntil([](const std::string&) { return false; }, 100ms); };
    ASSERT_TRUE(AppearsIn(errors, "ktohost: standard output drains again, after ", 30s, read))
        << runnertest::FileBytes(errors);
    EXPECT_NE(std::string::npos, HttpGet(port, "/metrics").find("\nktohost_output_blocked 0\n"));
    const std::string events = runnertest::FileBytes("e.jsonl");
    const auto blocked = events.find("\"event\":\"output-blocked\"");
    const auto drained = events.find("\"event\":\"output-drained\"");
    EXPECT_NE(std::string::npos, blocked) << events;
    EXPECT_NE(std::string::npos, drained) << events;
    EXPECT_LT(blocked, drained);

    ASSERT_TRUE(run.process().signal(SIGTERM));
    EXPECT_EQ(0, run.finish(30s));
}

// The sampling threads wait in their writes, so a stop cannot complete
// while nobody reads; a second SIGINT still ends the run at once.
TEST(OutputWatchdog, SecondSigintEndsARunWhoseOutputDoesNotDrain)
{
    testsupport::TempWorkDir dir;
    const std::string errors = dir.path() + "/stderr.txt";
    RunnerRun run({"--devices", "20", "--sim-at", "15", "--history", "h.db"}, errors);
    ASSERT_TRUE(ShrinkOutputPipe(run));
    ASSERT_TRUE(AppearsIn(errors, "standard output has not drained", 30s,
                          [] { std::this_thread::sleep_for(100ms); }));
    ASSERT_TRUE(run.process().signal(SIGINT));
    std::this_thread::sleep_for(200ms);
    ASSERT_TRUE(run.process().signal(SIGINT));
    EXPECT_EQ(130, run.process().wait(10s));
    EXPECT_NE(std::string::npos, runnertest::FileBytes(errors).find("ktohost: second SIGINT: exiting at once\n"));
}
