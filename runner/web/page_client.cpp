#include "page_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>

namespace ktohost::web {

namespace {

std::string lower(std::string text)
{
    // The lambda takes an unsigned char because tolower is undefined for negative values other
    // than EOF.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// Everything the server sends until it closes the connection, or nothing
// when timeout passes first.
std::optional<std::string> readToEnd(int socket, std::chrono::milliseconds timeout)
{
    using Clock = std::chrono::steady_clock;
    // A fixed end time, so that a server sending a few bytes at a time cannot stretch the wait:
    // each poll gets only the milliseconds left, and less than one whole millisecond counts as
    // none.
    const auto until = Clock::now() + timeout;
    std::string text;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
        pollfd watched{socket, POLLIN, 0};
        if (left.count() <= 0 || ::poll(&watched, 1, static_cast<int>(left.count())) <= 0) return std::nullopt;
        char buffer[65536];
        const ssize_t got = ::recv(socket, buffer, sizeof buffer, 0);
        if (got < 0) return std::nullopt;
        if (got == 0) return text;
        text.append(buffer, static_cast<std::size_t>(got));
    }
}

std::optional<PageAnswer> parse(const std::string& text)
{
    const std::size_t headEnd = text.find("\r\n\r\n");
    if (text.rfind("HTTP/1.1 ", 0) != 0 || headEnd == std::string::npos) return std::nullopt;
    PageAnswer answer;
    answer.status = std::stoi(text.substr(9, 3));
    std::size_t line = text.find("\r\n") + 2;
    while (line < headEnd) {
        const std::size_t end = text.find("\r\n", line);
        const std::size_t colon = text.find(':', line);
        // Without a colon the search gives npos, and a colon from a later line lies beyond end;
        // either way the line is skipped. A repeated header keeps its last value.
        if (colon < end) {
            const std::size_t value = text.find_first_not_of(' ', colon + 1);
            answer.headers[lower(text.substr(line, colon - line))] = text.substr(value, end - value);
        }
        line = end + 2;
    }
    answer.body = text.substr(headEnd + 4);
    // Catches an answer cut short by an early close. Without Content-Length the body is kept as
    // received, chunk framing included.
    if (answer.hasHeader("content-length") && answer.body.size() != std::stoul(answer.header("content-length")))
        return std::nullopt;
    return answer;
}

}  // namespace

std::string PageAnswer::header(const std::string& name) const
{
    const auto found = headers.find(lower(name));
    return found == headers.end() ? std::string() : found->second;
}

bool PageAnswer::hasHeader(const std::string& name) const
{
    return headers.count(lower(name)) != 0;
}

std::optional<PageAnswer> pageRequest(unsigned int port, const std::string& method, const std::string& path,
                                      const PageHeaders& headers, const std::string& body,
                                      std::chrono::milliseconds timeout)
{
    std::string request = method + " " + path + " HTTP/1.1\r\n";
    const bool namesHost = std::any_of(headers.begin(), headers.end(),
                                       [](const auto& header) { return lower(header.first) == "host"; });
    if (!namesHost) request += "Host: 127.0.0.1:" + std::to_string(port) + "\r\n";
    for (const auto& [name, value] : headers) request += name + ": " + value + "\r\n";
    if (!body.empty()) request += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    request += "Connection: close\r\n\r\n" + body;

    const int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    std::optional<std::string> text;
    // MSG_NOSIGNAL turns a connection the server has already closed into a send error, instead of
    // a SIGPIPE that could end the process. A partial send counts as a failure.
    if (::connect(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::send(socket, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size()))
        text = readToEnd(socket, timeout);
    ::close(socket);
    return text ? parse(*text) : std::nullopt;
}

}  // namespace ktohost::web
