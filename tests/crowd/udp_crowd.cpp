// udp_crowd N: holds N UDP sockets bound to loopback until its standard input
// closes, standing in for the other users of a busy machine. The sockets are
// spread over child processes of at most kPerProcess each, so that no
// descriptor limit has to be raised; "ready" is printed once all are bound.
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr long kPerProcess = 900;

// Binds count sockets, reports on ready, then waits for standard input to close.
[[noreturn]] void holdSockets(long count, int ready)
{
    sockaddr_in loopback{};
    loopback.sin_family = AF_INET;
    loopback.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    for (long bound = 0; bound < count; ++bound) {
        const int fd = socket(AF_INET, SOCK_DGRAM, 0);
        if (fd < 0 || bind(fd, reinterpret_cast<const sockaddr*>(&loopback), sizeof loopback) != 0) {
            std::fprintf(stderr, "udp_crowd: socket %ld: %s\n", bound, std::strerror(errno));
            _exit(1);
        }
    }
    const char done = 1;
    if (write(ready, &done, 1) != 1) _exit(1);
    close(ready);
    char byte;
    while (read(STDIN_FILENO, &byte, 1) > 0) {
    }
    _exit(0);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: udp_crowd N\n");
        return 2;
    }
    const long wanted = std::strtol(argv[1], nullptr, 10);
    int ready[2];
    if (pipe(ready) != 0) return 1;
    long children = 0;
    for (long left = wanted; left > 0; left -= kPerProcess, ++children) {
        const pid_t child = fork();
        if (child < 0) return 1;
        if (child == 0) {
            close(ready[0]);
            holdSockets(std::min(left, kPerProcess), ready[1]);
        }
    }
    close(ready[1]);
    for (long reported = 0; reported < children; ++reported) {
        char done;
        if (read(ready[0], &done, 1) != 1) {
            std::fprintf(stderr, "udp_crowd: a holder failed\n");
            return 1;
        }
    }
    std::printf("ready\n");
    std::fflush(stdout);
    char byte;
    while (read(STDIN_FILENO, &byte, 1) > 0) {
    }
    while (wait(nullptr) > 0) {
    }
    return 0;
}
