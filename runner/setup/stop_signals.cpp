#include "stop_signals.h"

#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>


namespace ktohost {

namespace {

// Sent by the destructor to the watching thread only.
constexpr int kEndWatch = SIGUSR2;

// The exit system call itself: a sanitizer's _exit flushes the stdio
// streams first, and that waits for a standard output nobody reads.
void forcedExit()
{
    static const char message[] = "ktohost: second SIGINT: exiting at once\n";
    (void)!write(STDERR_FILENO, message, sizeof message - 1);
    syscall(SYS_exit_group, 130);
}

}  // namespace

StopSignals::StopSignals(std::function<void(int)> onStop) : onStop_(std::move(onStop))
{
    sigemptyset(&watched_);
    for (const int number : {SIGINT, SIGTERM, SIGHUP, kEndWatch}) sigaddset(&watched_, number);
    pthread_sigmask(SIG_BLOCK, &watched_, nullptr);
    thread_ = std::thread(&StopSignals::watch, this);
}

StopSignals::~StopSignals()
{
    pthread_kill(thread_.native_handle(), kEndWatch);
    thread_.join();
}

void StopSignals::watch()
{
    bool stopping = false;
    for (;;) {
        int received = 0;
        if (sigwait(&watched_, &received) != 0) continue;
        if (received == kEndWatch) return;
        if (!stopping) {
            stopping = true;
            onStop_(received);
        } else if (received == SIGINT) {
            forcedExit();
        }
    }
}

}  // namespace ktohost
