/*
 * Runs a test body in a forked process and carries its outcome back through a pipe, while the
 * parent polls for the child's end up to a limit. The parent then judges in order: timeout,
 * signal, exit status and last the outcome text.
 */
#include "ChildRow.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <thread>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace testsupport {

namespace {

// What the child tells its parent through the pipe: 'P' passed, 'F' failed,
// 'S' followed by the skip message.
void RunAndTell(const std::function<void()>& body, int fd)
{
    try {
        body();
    } catch (const std::exception& error) {
        // This records the failure in the child's copy of the test result, where result.Failed()
        // finds it below.
        ADD_FAILURE() << "exception: " << error.what();
    } catch (...) {
        ADD_FAILURE() << "unknown exception";
    }
    const testing::TestResult& result = *testing::UnitTest::GetInstance()->current_test_info()->result();
    std::string outcome = result.Failed() ? "F" : result.Skipped() ? "S" : "P";
    for (int i = 0; outcome == "S" && i < result.total_part_count(); ++i)
        if (result.GetTestPartResult(i).skipped()) outcome += result.GetTestPartResult(i).message();
    if (write(fd, outcome.data(), outcome.size()) < 0) std::perror("row outcome");
}

std::string ReadAll(int fd)
{
    std::string text;
    char buffer[512];
    ssize_t n;
    while ((n = read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<std::size_t>(n));
    return text;
}

}  // namespace

void RunInBoundedChild(const std::function<void()>& body, std::chrono::seconds limit)
{
    int fds[2];
    // O_CLOEXEC keeps the pipe from programs the body may start. One still holding the write end
    // would keep ReadAll waiting.
    ASSERT_EQ(0, pipe2(fds, O_CLOEXEC)) << std::strerror(errno);
    // Text still buffered at the fork would be copied into the child and printed twice, since
    // std::exit flushes it too.
    std::fflush(nullptr);
    const pid_t child = fork();
    ASSERT_GE(child, 0) << std::strerror(errno);
    if (child == 0) {
        close(fds[0]);
        RunAndTell(body, fds[1]);
        // exit, not _exit: a sanitizer's run-time turns its reports into
        // the exit status at exit.
        std::exit(0);
    }
    // ReadAll ends only when every write end is closed, the parent's own included.
    close(fds[1]);

    const auto deadline = std::chrono::steady_clock::now() + limit;
    int status = 0;
    pid_t done = 0;
    while ((done = waitpid(child, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (done == 0) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
        close(fds[0]);
        FAIL() << "did not finish within " << limit.count() << " s: the host and the plug-in wait for each other";
    }
    const std::string outcome = ReadAll(fds[0]);
    close(fds[0]);
    // The child writes its outcome before it exits, so it can report P and still end badly. That
    // is why the status is judged before the text.
    if (WIFSIGNALED(status)) FAIL() << "ended by signal " << WTERMSIG(status) << " (" << strsignal(WTERMSIG(status)) << ")";
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) != 0) FAIL() << "exit status " << WEXITSTATUS(status) << ": a sanitizer's report, see above";
    ASSERT_FALSE(outcome.empty()) << "ended without an outcome";
    if (outcome[0] == 'F') FAIL() << "failed in its child process, see above";
    if (outcome[0] == 'S') GTEST_SKIP() << outcome.substr(1);
}

}  // namespace testsupport
