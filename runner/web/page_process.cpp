/*
 * Runs the page under signal control and reads a process's memory use from /proc.
 */
#include "page_process.h"

#include <signal.h>
#include <unistd.h>

#include <fstream>
#include <string>

namespace ktohost::web {

void servePageUntilSigterm(LivePage& page, int portPipe)
{
    sigset_t terminate;
    sigemptyset(&terminate);
    sigaddset(&terminate, SIGTERM);
    // Blocked before start() so that threads started there inherit the mask and SIGTERM stays
    // pending for sigwait instead of ending the process.
    sigprocmask(SIG_BLOCK, &terminate, nullptr);
    page.start();
    const unsigned int port = page.port();
    if (::write(portPipe, &port, sizeof port) != sizeof port) ::_exit(1);
    int signal = 0;
    sigwait(&terminate, &signal);
    page.stop();
    ::_exit(0);
}

long residentKiB(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    // For "VmRSS:  1234 kB", stol skips the blanks and stops at the unit, giving 1234.
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return -1;
}

}  // namespace ktohost::web
