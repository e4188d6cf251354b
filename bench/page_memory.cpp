// page_memory: the memory of the live page's server under many requests of
// /api/devices. The server runs in a forked process with DEVICES devices of
// 30 rounds each; CLIENTS clients send REQUESTS requests in all; the
// server's RSS is read from /proc before, right after and 2 s after.
//   page_memory [--devices 1000] [--requests 400] [--clients 16]
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <CLI/CLI.hpp>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "live_page.h"
#include "page_client.h"
#include "page_process.h"

namespace {

using namespace std::chrono_literals;

// The server's process: fills the board, then serves until SIGTERM.
[[noreturn]] void servePage(unsigned int devices, int portPipe)
{
    ktohost::web::WebServerConfig config;
    config.historyPath = "/nonexistent/history.db";
    ktohost::web::LivePage page(config);
    for (int round = 0; round < 30; ++round) {
        // Devices form the inner loop, so events arrive round by round across the whole board, as
        // from devices sampling side by side.
        for (unsigned int id = 1; id <= devices; ++id) {
            ktohost::HostEvent event;
            event.kind = ktohost::HostEvent::Kind::RecordSent;
            event.dataId = id;
            // Makes the values differ by device and round: device 7 in round 2 gets 7.246, 8.246,
            // 9.246 and 10.246.
            const float base = static_cast<float>(id) + 0.123f * static_cast<float>(round);
            event.values = {base, base + 1, base + 2, base + 3};
            event.timestamp = 1.0e9 + round;
            event.collectedAt = "2026-12-21 10:00:00";
            page.onEvent(event);
        }
    }
    ktohost::web::servePageUntilSigterm(page, portPipe);
}

// Passes on a failed reading as -1 instead of dividing it. Other values are rounded down, so 2047
// KiB gives 1.
long residentMiB(pid_t pid)
{
    const long kib = ktohost::web::residentKiB(pid);
    return kib < 0 ? -1 : kib / 1024;
}

}  // namespace

int main(int argc, char** argv)
{
    CLI::App app("The live page's server memory under /api/devices requests");
    unsigned int devices = 1000;
    unsigned int requests = 400;
    unsigned int clients = 16;
    app.add_option("--devices", devices, "devices on the board")->check(CLI::Range(1u, 100000u));
    app.add_option("--requests", requests, "requests in all")->check(CLI::Range(1u, 1000000u));
    app.add_option("--clients", clients, "clients at once")->check(CLI::Range(1u, 256u));
    CLI11_PARSE(app, argc, argv);

    int ports[2];
    if (::pipe(ports) != 0) return 1;
    // Forked before any client thread exists, because a child inherits only the calling thread.
    // The separate process also keeps the clients' memory out of the server's figure.
    const pid_t server = ::fork();
    // The child never comes back from this call, so everything below runs in the parent only.
    if (server == 0) servePage(devices, ports[1]);
    ::close(ports[1]);
    unsigned int port = 0;
    // Blocks until the child reports its port. With the parent's write end closed, a child that
    // dies first makes read return 0, and the program ends instead of hanging.
    if (::read(ports[0], &port, sizeof port) != sizeof port) return 1;
    std::this_thread::sleep_for(200ms);

    const long before = residentMiB(server);
    // A shared ticket counter: each client draws the next number until they run out, so the total
    // is exact however the clients are scheduled. With 400 requests and 16 clients it ends at 416,
    // as every client draws one number too many.
    std::atomic<unsigned int> next{0};
    std::atomic<std::size_t> answerBytes{0};
    std::atomic<unsigned int> failed{0};
    const auto started = std::chrono::steady_clock::now();
    std::vector<std::thread> threads;
    for (unsigned int c = 0; c < clients; ++c) {
        threads.emplace_back([&] {
            while (next++ < requests) {
                const auto answer = ktohost::web::pageRequest(port, "GET", "/api/devices", {}, {}, 60s);
                // Holds the size of one good answer, the one stored last, not a sum. A missing
                // answer or another status counts as failed.
                if (answer && answer->status == 200) answerBytes = answer->body.size();
                else ++failed;
            }
        });
    }
    // All requests must be finished before the second reading of the memory.
    for (auto& thread : threads) thread.join();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    const long after = residentMiB(server);
    // The pause tells memory the server gives back soon after the load from memory it keeps.
    std::this_thread::sleep_for(2s);
    const long later = residentMiB(server);
    ::kill(server, SIGTERM);
    ::waitpid(server, nullptr, 0);

    std::printf("%u x /api/devices (%zu bytes) at %u devices, %u clients: %.1f s, %u failed\n", requests,
                answerBytes.load(), devices, clients, seconds, failed.load());
    std::printf("server RSS: %ld MB before, %ld MB right after, %ld MB 2 s later\n", before, after, later);
    return failed == 0 ? 0 : 1;
}
