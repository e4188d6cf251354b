#pragma once

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ktohost::web {

// For the page's tests and benchmarks: one request to the page on loopback,
// on a connection of its own that the request asks to close.

struct PageAnswer {
    int status = 0;
    std::map<std::string, std::string> headers;  // names in lower case
    std::string body;

    std::string header(const std::string& name) const;
    bool hasHeader(const std::string& name) const;
};

using PageHeaders = std::vector<std::pair<std::string, std::string>>;

// The answer, or nothing when the connection failed or no whole answer
// came within timeout. A Host header naming 127.0.0.1:port is added unless
// headers name one.
std::optional<PageAnswer> pageRequest(unsigned int port, const std::string& method, const std::string& path,
                                      const PageHeaders& headers = {}, const std::string& body = {},
                                      std::chrono::milliseconds timeout = std::chrono::seconds(10));

inline std::optional<PageAnswer> pageGet(unsigned int port, const std::string& path, const PageHeaders& headers = {})
{
    return pageRequest(port, "GET", path, headers);
}

}  // namespace ktohost::web
