// What a client sends on one connection to the live page's server, over
// loopback: the request line, the headers, the query values and what
// follows, pipelined requests included. The server answers every request it
// takes with a status line and never with a server error, refuses what
// breaks a limit, and ends the connection once the client has ended its
// side. The board holds a few devices; the history file does not exist; the
// event feed is closed, so that an event stream is refused at once.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <memory>
#include <string>

#include "FuzzSupport.h"
#include "device_board.h"
#include "event_feed.h"
#include "web_server.h"

namespace {

struct Page {
    Page()
    {
        for (unsigned int id = 1; id <= 3; ++id) {
            ktohost::HostEvent event;
            event.kind = ktohost::HostEvent::Kind::RecordSent;
            event.dataId = id;
            event.values = {1.5f, 2.5f, 3.5f, 4.5f};
            event.timestamp = 1.0e9;
            board.onEvent(event);
        }
        feed.close();
        ktohost::web::WebServerConfig config;
        config.historyPath = "/nonexistent/history.db";
        Json::Value settings;
        settings["appSetting"]["b_mode"] = 1;
        config.settings.add(1, "settings.json", settings);
        server = std::make_unique<ktohost::web::WebServer>(config, board, feed);
        server->start();
    }
    ktohost::web::DeviceBoard board;
    ktohost::web::EventFeed feed;
    std::unique_ptr<ktohost::web::WebServer> server;
};

constexpr std::chrono::milliseconds kPatience{8000};

// What poll reports on the socket once one of the events comes; nothing
// within `patience` is a finding. libFuzzer's timer (SIGALRM every
// -timeout/2+1 s, which the kernel hands this thread first) ends a wait
// early: it goes on for the rest of the time.
short WaitFor(int socket, short events, std::chrono::milliseconds patience)
{
    using Clock = std::chrono::steady_clock;
    const auto giveUp = Clock::now() + patience;
    for (;;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(giveUp - Clock::now());
        pollfd watched{socket, events, 0};
        const int ready = ::poll(&watched, 1, static_cast<int>(std::max<long>(0, left.count())));
        if (ready == 1) return watched.revents;
        FUZZ_CHECK(ready < 0 && errno == EINTR);
    }
}

// Everything the server sends until it ends the connection; a server that
// keeps it open past 8 s is a finding.
std::string Exchange(unsigned int port, const std::string& request)
{
    const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
    // Each connection from another loopback address: tens of thousands a
    // minute from one would meet their own predecessors' ports still in
    // TIME_WAIT, and such a connection request can go unanswered for
    // seconds.
    static std::uint32_t next = 0;
    sockaddr_in source{};
    source.sin_family = AF_INET;
    source.sin_addr.s_addr = htonl(0x7F000000u | (0x10000u + (next++ & 0xFFFFu)));
    FUZZ_CHECK(::bind(socket, reinterpret_cast<sockaddr*>(&source), sizeof source) == 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    if (::connect(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        // Interrupted by the timer: the connection goes on being made.
        FUZZ_CHECK(errno == EINTR);
        WaitFor(socket, POLLOUT, kPatience);
        int error = 0;
        socklen_t length = sizeof error;
        FUZZ_CHECK(::getsockopt(socket, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0);
    }
    if (request.empty()) ::shutdown(socket, SHUT_WR);
    std::string answer;
    std::size_t sent = 0;
    bool ended = false;
    while (!ended) {
        const short wanted = static_cast<short>(POLLIN | (sent < request.size() ? POLLOUT : 0));
        const short events = WaitFor(socket, wanted, kPatience);
        if (events & POLLOUT) {
            const ssize_t n = ::send(socket, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
            if (n >= 0) sent += static_cast<std::size_t>(n);
            else if (errno != EINTR) sent = request.size();
            if (sent == request.size()) ::shutdown(socket, SHUT_WR);
        }
        if (events & (POLLIN | POLLHUP | POLLERR)) {
            char buffer[65536];
            const ssize_t got = ::recv(socket, buffer, sizeof buffer, 0);
            if (got > 0) answer.append(buffer, static_cast<std::size_t>(got));
            else if (got == 0 || errno != EINTR) ended = true;
        }
    }
    ::close(socket);
    return answer;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static Page page;
    const std::string request(reinterpret_cast<const char*>(data), size);
    const std::string answer = Exchange(page.server->port(), request);
    // The answers begin with a status line. No status line (a line that
    // begins so: the answers' bodies escape their line ends) is a server
    // error other than the history that is not there (503) and an HTTP
    // version the server does not speak (505, as the standard has it).
    FUZZ_CHECK(answer.empty() || answer.rfind("HTTP/1.1 ", 0) == 0);
    for (std::size_t at = 0; at != std::string::npos; at = answer.find('\n', at)) {
        if (at > 0) ++at;
        if (answer.compare(at, 9, "HTTP/1.1 ") != 0) continue;
        const std::string status = answer.substr(at + 9, 3);
        FUZZ_CHECK(status.size() == 3 && status[0] >= '1' && status[0] <= '5');
        FUZZ_CHECK(status[0] != '5' || status == "503" || status == "505");
    }
    return 0;
}
