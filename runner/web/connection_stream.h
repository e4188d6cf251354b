#pragma once

#include <chrono>
#include <cstddef>
#include <string>

#include <httplib.h>

namespace ktohost::web {

// One complete request, received already, as the HTTP library reads it, and
// the connection its answer goes to. Reading never waits: past the request
// there is nothing. Writing waits for the reader at most `stall` without
// progress, and not at all once `stopFd` is readable.
class ConnectionStream : public httplib::Stream {
public:
    ConnectionStream(int socket, const std::string& request, int stopFd, std::chrono::milliseconds stall)
        : socket_(socket), request_(request), stopFd_(stopFd), stall_(stall)
    {
    }

    bool is_readable() const override { return read_ < request_.size(); }
    bool is_writable() const override;
    ssize_t read(char* ptr, std::size_t size) override;
    ssize_t write(const char* ptr, std::size_t size) override;
    void get_remote_ip_and_port(std::string& ip, int& port) const override;
    void get_local_ip_and_port(std::string& ip, int& port) const override;
    socket_t socket() const override { return socket_; }

    // Bytes of the answer written so far.
    std::size_t written() const { return written_; }

private:
    const int socket_;
    const std::string& request_;
    std::size_t read_ = 0;
    std::size_t written_ = 0;
    const int stopFd_;
    const std::chrono::milliseconds stall_;
};

}  // namespace ktohost::web
